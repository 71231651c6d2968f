#include "hotkeys/quick_append.hpp"

#include <exception>

#include "commands/clipboard_text.hpp"
#include "commands/diagnostics.hpp"
#include "commands/image_capture.hpp"
#include "commands/notify.hpp"
#include "commands/text_capture.hpp"
#include "common/text.hpp"
#include "runtime/runtime.hpp"
#include "settings/settings_file.hpp"

namespace fennick {

namespace {

Result<platform::ClipboardImage> read_image_now() { return platform::read_clipboard_image(); }

void notify_appended_or_report() {
    if (auto error = notify_appended()) report_line("failed to show fennick notification: " + *error);
}

asio::awaitable<void> quick_append_image_fallback(std::string processor_id, std::optional<std::string> reason) {
    if (reason) report_line("clipboard text unavailable, trying image fallback: " + *reason);
    std::optional<Result<platform::ClipboardImage>> image;
    std::optional<std::string> join_error;
    try {
        auto read = spawn_blocking(read_image_now);
        image.emplace(co_await std::move(read));
    } catch (...) {
        join_error = task_exception_text(std::current_exception());
    }
    if (join_error) {
        report_line("failed to join clipboard image read task: " + *join_error);
        notify_or_report(READ_CLIPBOARD_FAILED);
        co_return;
    }
    if (!image->ok()) {
        report_line("failed to read clipboard image: " + image->error().message());
        notify_or_report(NOTHING_TO_APPEND);
        co_return;
    }
    const SaveClipboardImageRequest request{"", {}, std::move(processor_id)};
    auto saved = save_clipboard_image(request, **image);
    if (!saved) {
        report_line("failed to append clipboard image: " + saved.error().message());
        notify_or_report(SAVE_CLIPBOARD_IMAGE_FAILED);
        co_return;
    }
    notify_appended_or_report();
}

}  // namespace

std::string resolve_quick_append_processor() {
    auto path = settings_path();
    Result<AppSettings> settings = path ? load_settings(*path, StoredKey::on_demand) : Result<AppSettings>(path.error());
    if (!settings) {
        report_line("failed to load settings for quick append processor, using auto: " + settings.error().message());
        return "auto";
    }
    const std::string id(text::trim(settings->processors.default_quick_append_processor_id));
    if (id.empty()) return "auto";
    if (id == "auto" || id == "none") return id;
    for (const auto& item : settings->processors.items) {
        if (item.id == id && item.enabled) return item.id;
    }
    return "auto";
}

asio::awaitable<void> run_quick_append(QuickAppendBusy busy) {
    (void)busy;  // held until the frame ends
    const std::string processor_id = resolve_quick_append_processor();
    auto read = read_clipboard_markdown_off_workers();
    Result<std::optional<std::string>> clip = co_await std::move(read);
    if (!clip || !*clip) {
        // The awaitable is made first and awaited alone: g++ 12 destroys temporaries of a
        // co_await expression twice.
        std::optional<std::string> reason;
        if (!clip) reason = clip.error().message();
        asio::awaitable<void> fallback = quick_append_image_fallback(processor_id, std::move(reason));
        co_await std::move(fallback);
        co_return;
    }
    auto saved = append_text_record(SaveTextRequest{std::move(**clip), {}, SourceType::clipboard, processor_id});
    if (!saved) {
        report_line("failed to append clipboard text: " + saved.error().message());
        co_return;
    }
    notify_appended_or_report();
}

}  // namespace fennick
