/*
 * Runs one quick append of the clipboard, started from a hotkey press, and decides which processor
 * it uses. quick_append_job wraps the caller's busy flag in a shared QuickAppendBusy captured by
 * the returned job, so the flag is cleared when the last copy of the job is destroyed, whether it
 * ran, threw or never ran. Each run resolves the processor id from the settings, reads the
 * clipboard once, and takes either the image path or the text path. Each path saves through its
 * capture module. Every failure is reported as a line and shown as a notification, and a success
 * shows the appended notification.
 */
#include "hotkeys/quick_append.hpp"

#include <variant>

#include "captures/clipboard_capture.hpp"
#include "captures/image_capture.hpp"
#include "captures/text_capture.hpp"
#include "common/diagnostics.hpp"
#include "common/text.hpp"
#include "notifications/notify.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"

namespace fennick {

namespace {

// Holds quick_append_busy for one run and clears it when destroyed.
class QuickAppendBusy {
public:
    // A null flag is accepted; the destructor then clears nothing.
    explicit QuickAppendBusy(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    QuickAppendBusy(const QuickAppendBusy&) = delete;
    QuickAppendBusy& operator=(const QuickAppendBusy&) = delete;
    // Runs whenever the owner dies, so the flag is released on return, on an exception unwinding
    // through the job, or when the job is discarded unrun.
    ~QuickAppendBusy() {
        if (flag_) flag_->store(false);
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

void notify_appended_or_report() {
    if (auto error = notify_appended()) report_line("failed to show fennick notification: " + *error);
}

void quick_append_image(const std::string& processor_id, const ClipboardImageRead& read) {
    // When the read task failed to join, its error is carried in read.image, so that error is what
    // gets reported.
    if (read.threw) {
        report_line("failed to join clipboard image read task: " + read.image.error().message());
        notify_or_report(READ_CLIPBOARD_FAILED);
        return;
    }
    if (!read.image) {
        report_line("failed to read clipboard image: " + read.image.error().message());
        // A failed read that timed out tells the user nothing was appended because of the timeout;
        // any other failed read means the clipboard held nothing usable.
        notify_or_report(read.timed_out ? CLIPBOARD_READ_TIMED_OUT_NOT_APPENDED : NOTHING_TO_APPEND);
        return;
    }
    // Only the processor id is filled; the other two fields are left empty.
    const SaveClipboardImageRequest request{"", {}, processor_id};
    auto saved = save_clipboard_image(request, *read.image);
    if (!saved) {
        report_line("failed to append clipboard image: " + saved.error().message());
        notify_or_report(SAVE_CLIPBOARD_IMAGE_FAILED);
        return;
    }
    notify_appended_or_report();
}

void run_quick_append() {
    const std::string processor_id = resolve_quick_append_processor();
    ClipboardCapture clip = read_clipboard_capture();
    // Any capture that is not an image read holds the clipboard text, which is moved into the
    // request rather than copied.
    if (const auto* read = std::get_if<ClipboardImageRead>(&clip)) return quick_append_image(processor_id, *read);
    auto saved = append_text_record(
        SaveTextRequest{std::get<std::string>(std::move(clip)), {}, SourceType::clipboard, processor_id});
    if (!saved) {
        // No window shows this outcome: without the notification the user would take the text for saved.
        report_line("failed to append clipboard text: " + saved.error().message());
        notify_or_report(SAVE_CLIPBOARD_TEXT_FAILED);
        return;
    }
    notify_appended_or_report();
}

}  // namespace

// For example, "  my-proc " is trimmed to "my-proc" and returned only if an enabled item has that
// id; if that item is disabled, "auto" is returned.
std::string resolve_quick_append_processor() {
    auto settings = load_user_settings(StoredKey::on_demand);
    if (!settings) {
        report_line("failed to load settings for quick append processor, using auto: " + settings.error().message());
        return std::string(AUTO_PROCESSOR_ID);
    }
    const std::string id(text::trim(settings->processors.default_quick_append_processor_id));
    if (id.empty()) return std::string(AUTO_PROCESSOR_ID);
    if (id == AUTO_PROCESSOR_ID || id == NONE_PROCESSOR_ID) return id;
    // A disabled item does not end the search, so a later enabled item with the same id still
    // matches.
    for (const auto& item : settings->processors.items) {
        if (item.id == id && item.enabled) return item.id;
    }
    return std::string(AUTO_PROCESSOR_ID);
}

std::function<void()> quick_append_job(std::shared_ptr<std::atomic<bool>> busy) {
    // Shared, since std::function needs a copyable job; the last owner clears the flag.
    auto held = std::make_shared<QuickAppendBusy>(std::move(busy));
    // The lambda captures held by value, so every copy of the std::function shares the one
    // QuickAppendBusy.
    return [held] { run_quick_append(); };
}

}  // namespace fennick
