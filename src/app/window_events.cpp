#include "app/window_events.hpp"

#include <QCloseEvent>

#include <iostream>

#include "app/shell_window.hpp"
#include "platform/app_windows.hpp"

namespace fennick::app {

void hide_on_close(ShellView& window, QCloseEvent& event) {
    event.ignore();
    if (auto r = platform::window_hide(window.label()); !r) std::cerr << "failed to hide window on close: " << r.error().message() << "\n";
}

}  // namespace fennick::app
