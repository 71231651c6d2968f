#include "hotkeys/quick_append.hpp"

#include <exception>

#include "captures/clipboard_text.hpp"
#include "captures/image_capture.hpp"
#include "captures/notify.hpp"
#include "captures/text_capture.hpp"
#include "common/diagnostics.hpp"
#include "common/text.hpp"
#include "runtime/runtime.hpp"
#include "settings/settings_file.hpp"

namespace fennick {

namespace {

// Holds quick_append_busy for one run and clears it when destroyed.
class QuickAppendBusy {
public:
    explicit QuickAppendBusy(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    QuickAppendBusy(const QuickAppendBusy&) = delete;
    QuickAppendBusy& operator=(const QuickAppendBusy&) = delete;
    ~QuickAppendBusy() {
        if (flag_) flag_->store(false);
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

void notify_appended_or_report() {
    if (auto error = notify_appended()) report_line("failed to show fennick notification: " + *error);
}

void quick_append_image_fallback(const std::string& processor_id, const std::optional<std::string>& reason) {
    if (reason) report_line("clipboard text unavailable, trying image fallback: " + *reason);
    std::optional<Result<platform::ClipboardImage>> image;
    try {
        image.emplace(platform::read_clipboard_image());
    } catch (...) {
        report_line("failed to join clipboard image read task: " + task_exception_text(std::current_exception()));
        notify_or_report(READ_CLIPBOARD_FAILED);
        return;
    }
    if (!image->ok()) {
        report_line("failed to read clipboard image: " + image->error().message());
        notify_or_report(NOTHING_TO_APPEND);
        return;
    }
    const SaveClipboardImageRequest request{"", {}, processor_id};
    auto saved = save_clipboard_image(request, **image);
    if (!saved) {
        report_line("failed to append clipboard image: " + saved.error().message());
        notify_or_report(SAVE_CLIPBOARD_IMAGE_FAILED);
        return;
    }
    notify_appended_or_report();
}

void run_quick_append() {
    const std::string processor_id = resolve_quick_append_processor();
    Result<std::optional<std::string>> clip = catch_task_failure(read_clipboard_markdown);
    if (!clip || !*clip) {
        std::optional<std::string> reason;
        if (!clip) reason = clip.error().message();
        return quick_append_image_fallback(processor_id, reason);
    }
    auto saved = append_text_record(SaveTextRequest{std::move(**clip), {}, SourceType::clipboard, processor_id});
    if (!saved) {
        report_line("failed to append clipboard text: " + saved.error().message());
        return;
    }
    notify_appended_or_report();
}

}  // namespace

std::string resolve_quick_append_processor() {
    auto settings = load_user_settings(StoredKey::on_demand);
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

std::function<void()> quick_append_job(std::shared_ptr<std::atomic<bool>> busy) {
    // Shared, since std::function needs a copyable job; the last owner clears the flag.
    auto held = std::make_shared<QuickAppendBusy>(std::move(busy));
    return [held] { run_quick_append(); };
}

}  // namespace fennick
