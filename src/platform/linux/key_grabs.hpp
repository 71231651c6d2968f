#pragma once
// Global shortcuts as X11 key grabs on the root window of Qt's xcb connection.
#include <vector>

#include "common/result.hpp"
#include "platform/global_shortcuts.hpp"

namespace fennick::platform {

// Grabs in order and stops at the first refusal, as register_global_shortcuts; fails at once
// without an X11 display.
Result<void> grab_global_shortcuts(const std::vector<ShortcutRegistration>& shortcuts, ShortcutHandler handler);

}  // namespace fennick::platform
