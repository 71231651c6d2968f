/*
 * Saves an image as an attachment plus a record in the day's note: a dropped file is copied, and
 * clipboard pixels are written as a PNG. Both savers share one template. It loads the settings,
 * takes the capture time once, lets the caller's `store` step create the attachment, then appends
 * the record. A failed append removes the attachment again. The clipboard read wraps the platform
 * reader so that a throw can be told apart from an ordinary failure or a timeout.
 */
#include "captures/image_capture.hpp"

#include "captures/capture_time.hpp"
#include "common/text.hpp"
#include "common/utf8_path.hpp"
#include "runtime/runtime.hpp"
#include "settings/settings_file.hpp"
#include "storage/attachments.hpp"
#include "storage/note_files.hpp"

namespace fennick {

namespace {

// The steps shared by both image savers; `store` makes the attachment and returns its path.
template <class Store>
Result<SaveResult> save_image_capture(std::string_view note, const std::vector<std::string>& tags,
                                      SourceType source_type, Store store) {
    FENNICK_TRY_ASSIGN(const AppSettings settings, load_user_settings(StoredKey::on_demand));

    const CaptureTime now = capture_time_now();
    // Computed before `store` runs, so it reflects the folders as they were before this capture;
    // only the failure path below uses it, handing it to remove_attachment.
    const auto new_folders = absent_attachment_folders(settings.save_dir, now.date);
    FENNICK_TRY_ASSIGN(const std::string relative, store(settings.save_dir, now.date, now.stamp));

    NoteRecord record;
    record.time = now.time;
    record.content = std::string(text::trim(note));
    record.tags = tags;
    // A record gets exactly one attachment: the relative path that `store` returned.
    record.attachments.push_back(relative);
    record.source_type = source_type;
    auto written = append_record(settings.save_dir, now.date, record);
    if (!written) {
        // An attachment no record points at would only clutter the vault.
        remove_attachment(settings.save_dir, relative, new_folders);
        return std::move(written).error();
    }
    // The second field is ai_started, always false here: an image record never starts an AI task.
    return SaveResult{path_text(*written), false};
}

}  // namespace

Result<SaveResult> save_image_record(const SaveImageRequest& request) {
    return save_image_capture(
        request.note, request.tags, SourceType::image,
        [&](std::string_view dir, std::string_view date, std::string_view stamp) -> Result<std::string> {
            // The system ends a path at a NUL: "secret\0.png" would pass the
            // extension test and copy "secret" where the pages can see it.
            if (request.source_file_path.find('\0') != std::string::npos) {
                return fail("image source is not a file: " + text::to_valid_utf8(request.source_file_path));
            }
            return copy_image_attachment(dir, date, stamp, utf8_path(request.source_file_path));
        });
}

Result<SaveResult> save_clipboard_image(const SaveClipboardImageRequest& request,
                                        const platform::ClipboardImage& image) {
    return save_image_capture(request.note, request.tags, SourceType::screenshot,
                              [&](std::string_view dir, std::string_view date, std::string_view stamp) {
                                  return save_png_attachment(dir, date, stamp, image.rgba, image.width, image.height);
                              });
}

ClipboardImageRead read_clipboard_image() {
    bool threw = true;
    // `threw` starts true and is cleared only after the platform call returns, so it stays true
    // exactly when the reader threw and catch_task_failure turned the exception into an error.
    Result<platform::ClipboardImage> image = catch_task_failure([&] {
        auto read = platform::read_clipboard_image();
        threw = false;
        return read;
    });
    // A timeout is looked for only in an error that the reader itself returned; the text of a
    // thrown error is never checked.
    const bool timed_out = !image && !threw && platform::is_clipboard_timeout(image.error().message());
    return {std::move(image), threw, timed_out};
}

Result<SaveResult> read_and_save_clipboard_image(const SaveClipboardImageRequest& request) {
    // Only the image result is used; `threw` and `timed_out` are ignored here, so any read failure
    // is returned as it is.
    FENNICK_TRY_ASSIGN(const platform::ClipboardImage image, read_clipboard_image().image);
    return save_clipboard_image(request, image);
}

}  // namespace fennick
