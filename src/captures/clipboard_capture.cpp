/*
 * Reads the clipboard as markdown text first and falls back to an image. A capture is saved as a
 * text record or as an image, and its outcome is notified. Text saves are notified only on
 * success, while image outcomes are notified either way.
 */
#include "captures/clipboard_capture.hpp"

#include "captures/clipboard_text.hpp"
#include "captures/text_capture.hpp"
#include "common/diagnostics.hpp"
#include "common/text.hpp"
#include "notifications/notify.hpp"
#include "runtime/runtime.hpp"

namespace fennick {

namespace {

// The answer to a clipboard capture that took the image: the notified outcome.
Result<SaveResult> answer_clipboard_image(Result<SaveResult> saved, bool read_timed_out = false) {
    // A successful image save is notified and passed through unchanged.
    if (saved) {
        notify_or_report(SAVED_CLIPBOARD_IMAGE);
        return saved;
    }
    // Classed by what failed; told with why.
    const Error& why = saved.error();
    // A timed-out read wins over everything else; next, any error that looks like missing or
    // unsuitable content becomes NOTHING_TO_SAVE; anything else gets the prefix with the full
    // error.
    const std::string answer = read_timed_out ? std::string(CLIPBOARD_READ_TIMED_OUT_NOT_SAVED)
                               : is_clipboard_format_error(why.message())
                                   ? std::string(NOTHING_TO_SAVE)
                                   : std::string(SAVE_CLIPBOARD_FAILED_PREFIX) + why.full();
    notify_or_report(answer);
    return Error::make(answer);
}

}  // namespace

ClipboardCapture read_clipboard_capture() {
    // Text present returns at once; an empty optional means no text and falls to the image without
    // a report.
    Result<std::optional<std::string>> clip = catch_task_failure(read_clipboard_markdown);
    if (clip && *clip) return std::move(**clip);
    if (!clip) report_line("clipboard text unavailable, trying image fallback: " + clip.error().message());
    ClipboardImageRead read = read_clipboard_image();
    // The timeout seen on the text read marks the image read, so its failure is reported as a
    // timed-out read.
    if (!clip && platform::is_clipboard_timeout(clip.error().message())) read.timed_out = true;
    return read;
}

bool is_clipboard_format_error(std::string_view error_text) {
    const std::string lower = text::ascii_lower(error_text);
    // Any substring hit counts: "Unsupported format" lowers to "unsupported format", matches
    // "format", and so reads as nothing to save.
    for (std::string_view word : {"clipboard", "image", "content", "format", "available"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

Result<SaveResult> save_clipboard_record(const SaveClipboardImageRequest& request) {
    ClipboardCapture clip = read_clipboard_capture();
    if (auto* read = std::get_if<ClipboardImageRead>(&clip)) {
        // A failed image read goes straight to the answer with its error, and no save is
        // attempted.
        if (!read->image) return answer_clipboard_image(std::move(read->image).error(), read->timed_out);
        return answer_clipboard_image(save_clipboard_image(request, *read->image));
    }

    // Text from the clipboard keeps the request's tags and processor, marked with the clipboard
    // source type.
    SaveTextRequest text_request{std::get<std::string>(std::move(clip)), request.tags, SourceType::clipboard,
                                 request.processor_id};
    Result<SaveResult> saved = append_text_record(std::move(text_request));
    // A failed text save is returned without a notification.
    if (saved) notify_or_report(SAVED_CLIPBOARD_TEXT);
    return saved;
}

Result<SaveResult> save_clipboard_image_record(const SaveClipboardImageRequest& request) {
    // Image only: no text is tried, and failures are returned without a notification here.
    Result<SaveResult> saved = read_and_save_clipboard_image(request);
    if (saved) notify_or_report(SAVED_CLIPBOARD_IMAGE);
    return saved;
}

}  // namespace fennick
