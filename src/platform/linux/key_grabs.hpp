#pragma once
// Global hotkeys as X11 key grabs on the root window of Qt's xcb connection.
#include <vector>

#include "common/result.hpp"
#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

// Grabs in order and stops at the first refusal, as register_global_hotkeys; fails at once
// without an X11 display.
Result<void> grab_global_hotkeys(const std::vector<HotkeyRegistration>& hotkeys, HotkeyHandler handler);

}  // namespace fennick::platform
