/*
 * Ignores the close event so the window is not closed, then hides it by label through the
 * platform's window layer; a failed hide is only reported.
 */
#include "app/window_events.hpp"

#include <QCloseEvent>

#include "app/shell_window.hpp"
#include "common/diagnostics.hpp"
#include "platform/app_windows.hpp"

namespace fennick::app {

void hide_on_close(ShellView& window, QCloseEvent& event) {
    event.ignore();
    if (auto r = platform::window_hide(window.label()); !r)
        report_line("failed to hide window on close: " + r.error().message());
}

}  // namespace fennick::app
