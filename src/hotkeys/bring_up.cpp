/*
 * Brings a window up step by step. Each failed step is reported as one line and the rest still
 * run, except that a missing window or a failed show ends it early.
 */
#include "hotkeys/bring_up.hpp"

#include <string>

#include "common/diagnostics.hpp"
#include "platform/app_windows.hpp"

namespace fennick {

void bring_window_up(std::string_view label, std::string_view name) {
    const std::string what(name);
    if (!platform::window_exists(label)) {
        report_line("failed to show " + what + ": " + std::string(label) + " window not found");
        return;
    }
    // A failed minimized-state read skips the unminimize step but not centring or showing.
    if (auto minimized = platform::window_is_minimized(label); !minimized) {
        report_line("failed to read " + what + " minimized state: " + minimized.error().message());
    } else if (*minimized) {
        if (auto r = platform::window_unminimize(label); !r)
            report_line("failed to unminimize " + what + ": " + r.error().message());
    }
    if (auto r = platform::window_center(label); !r)
        report_line("failed to center " + what + ": " + r.error().message());
    // A window that failed to show is not focused.
    if (auto r = platform::window_show(label); !r) {
        report_line("failed to show " + what + ": " + r.error().message());
        return;
    }
    if (auto r = platform::window_focus(label); !r) report_line("failed to focus " + what + ": " + r.error().message());
}

}  // namespace fennick
