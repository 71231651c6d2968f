#pragma once
// How standard error names hotkeys that a Wayland desktop did not take.
#include <string>
#include <vector>

namespace fennick::platform {

// "hotkey Ctrl+Alt+J", "hotkeys Ctrl+Alt+J and Ctrl+Alt+V", "hotkeys A, B and C".
std::string hotkeys_named(const std::vector<std::string>& texts);

// What the user gets where the desktop does not serve these hotkeys itself.
std::string key_grab_notice(const std::vector<std::string>& texts);

}  // namespace fennick::platform
