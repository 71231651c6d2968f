#pragma once
// Bringing a window of the program up, for the show hotkey, the tray and a second start alike.
#include <string_view>

namespace fennick {

// Unminimised if minimised, centred, shown, and focused when showing worked: each step is tried
// on its own and each failure is one line on standard error, naming the window as `name` says.
// UI thread.
void bring_window_up(std::string_view label, std::string_view name);

}  // namespace fennick
