#include "app/window_events.hpp"

#include <QCloseEvent>

#include <iostream>

#include "app/shell_window.hpp"

namespace fennick::app {

void hide_on_close(ShellView& window, QCloseEvent& event) {
    event.ignore();
    if (auto r = hide(window); !r) std::cerr << "failed to hide window on close: " << r.error().message() << "\n";
}

}  // namespace fennick::app
