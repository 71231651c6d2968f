#pragma once
// How standard error names hotkeys.
#include <string>
#include <vector>

namespace fennick::platform {

// "hotkey Ctrl+Alt+J", "hotkeys Ctrl+Alt+J and Ctrl+Alt+V", "hotkeys A, B and C".
std::string hotkeys_named(const std::vector<std::string>& texts);

}  // namespace fennick::platform
