/*
 * Routes pressed global shortcuts by id, as handle_global_hotkey does, but with its own window
 * steps for "main" whose messages call it "capture window". Released events are dropped, and the
 * show id is checked before the quick-append id.
 */
#include "hotkeys/global_shortcut.hpp"

#include "common/diagnostics.hpp"
#include "hotkeys/quick_append.hpp"
#include "platform/app_windows.hpp"
#include "runtime/runtime.hpp"

namespace fennick {

namespace {

constexpr std::string_view CAPTURE_WINDOW = "main";

// Each step is tried on its own; only focusing depends on a successful show.
void show_capture_window() {
    if (!platform::window_exists(CAPTURE_WINDOW)) {
        report_line("failed to show capture window: main window not found");
        return;
    }
    // When the state cannot be read, unminimizing is skipped and the remaining steps still run.
    auto minimized = platform::window_is_minimized(CAPTURE_WINDOW);
    if (!minimized) {
        report_line("failed to read capture window minimized state: " + minimized.error().message());
    } else if (*minimized) {
        if (auto r = platform::window_unminimize(CAPTURE_WINDOW); !r) {
            report_line("failed to unminimize capture window: " + r.error().message());
        }
    }
    if (auto r = platform::window_center(CAPTURE_WINDOW); !r) {
        report_line("failed to center capture window: " + r.error().message());
    }
    if (auto r = platform::window_show(CAPTURE_WINDOW); !r) {
        report_line("failed to show capture window: " + r.error().message());
        return;
    }
    if (auto r = platform::window_focus(CAPTURE_WINDOW); !r) {
        report_line("failed to focus capture window: " + r.error().message());
    }
}

}  // namespace

void handle_global_shortcut(const ShortcutContext& context, const ShortcutEvent& event) {
    if (event.state == ShortcutState::released) return;
    if (event.id == context.show_capture_id) {
        show_capture_window();
        return;
    }
    // No quick append starts without a busy flag to guard it, and an id matching neither is
    // ignored.
    if (event.id != context.quick_append_id || !context.quick_append_busy) return;
    bool expected = false;
    // Swapping false to true admits one quick append at a time; later presses return until the
    // flag is false again.
    if (!context.quick_append_busy->compare_exchange_strong(expected, true)) return;
    run_on_blocking_pool(quick_append_job(context.quick_append_busy));
}

}  // namespace fennick
