#include "captures/image_capture.hpp"

#include "captures/capture_time.hpp"
#include "captures/clipboard_text.hpp"
#include "captures/notify.hpp"
#include "captures/text_capture.hpp"
#include "common/diagnostics.hpp"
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
    const auto new_folders = absent_attachment_folders(settings.save_dir, now.date);
    FENNICK_TRY_ASSIGN(const std::string relative, store(settings.save_dir, now.date, now.stamp));

    NoteRecord record;
    record.time = now.time;
    record.content = std::string(text::trim(note));
    record.tags = tags;
    record.attachments.push_back(relative);
    record.source_type = source_type;
    auto written = append_record(settings.save_dir, now.date, record);
    if (!written) {
        // An attachment no record points at would only clutter the vault.
        remove_attachment(settings.save_dir, relative, new_folders);
        return std::move(written).error();
    }
    return SaveResult{path_text(*written), false};
}

// The answer to a clipboard capture that took the image: the notified outcome.
Result<SaveResult> answer_clipboard_image(Result<SaveResult> saved, bool read_timed_out = false) {
    if (saved) {
        notify_or_report(SAVED_CLIPBOARD_IMAGE);
        return saved;
    }
    const std::string& why = saved.error().message();
    const std::string answer = read_timed_out                   ? std::string(CLIPBOARD_READ_TIMED_OUT_NOT_SAVED)
                               : is_clipboard_format_error(why) ? std::string(NOTHING_TO_SAVE)
                                                                : std::string(SAVE_CLIPBOARD_FAILED_PREFIX) + why;
    notify_or_report(answer);
    return Error::make(answer);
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
    Result<platform::ClipboardImage> image = catch_task_failure([&] {
        auto read = platform::read_clipboard_image();
        threw = false;
        return read;
    });
    const bool timed_out = !image && !threw && platform::is_clipboard_timeout(image.error().message());
    return {std::move(image), threw, timed_out};
}

ClipboardCapture read_clipboard_capture() {
    Result<std::optional<std::string>> clip = catch_task_failure(read_clipboard_markdown);
    if (clip && *clip) return std::move(**clip);
    if (!clip) report_line("clipboard text unavailable, trying image fallback: " + clip.error().message());
    ClipboardImageRead read = read_clipboard_image();
    if (!clip && platform::is_clipboard_timeout(clip.error().message())) read.timed_out = true;
    return read;
}

Result<SaveResult> read_and_save_clipboard_image(const SaveClipboardImageRequest& request) {
    FENNICK_TRY_ASSIGN(const platform::ClipboardImage image, read_clipboard_image().image);
    return save_clipboard_image(request, image);
}

bool is_clipboard_format_error(std::string_view error_text) {
    const std::string lower = text::ascii_lower(error_text);
    for (std::string_view word : {"clipboard", "image", "content", "format", "available"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

Result<SaveResult> save_clipboard_record(const SaveClipboardImageRequest& request) {
    ClipboardCapture clip = read_clipboard_capture();
    if (auto* read = std::get_if<ClipboardImageRead>(&clip)) {
        if (!read->image) return answer_clipboard_image(std::move(read->image).error(), read->timed_out);
        return answer_clipboard_image(save_clipboard_image(request, *read->image));
    }

    SaveTextRequest text_request{std::get<std::string>(std::move(clip)), request.tags, SourceType::clipboard,
                                 request.processor_id};
    Result<SaveResult> saved = append_text_record(std::move(text_request));
    if (saved) notify_or_report(SAVED_CLIPBOARD_TEXT);
    return saved;
}

Result<SaveResult> save_clipboard_image_record(const SaveClipboardImageRequest& request) {
    Result<SaveResult> saved = read_and_save_clipboard_image(request);
    if (saved) notify_or_report(SAVED_CLIPBOARD_IMAGE);
    return saved;
}

}  // namespace fennick
