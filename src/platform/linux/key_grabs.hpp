#pragma once
// Global hotkeys as X11 key grabs on the root window of Qt's xcb connection.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

// Grabs in order and stops at the first refusal, as register_global_hotkeys; fails at once
// without an X11 display.
Result<void> grab_global_hotkeys(const std::vector<HotkeyRegistration>& hotkeys, HotkeyHandler handler);

// Lets go of the grabs of the hotkeys of these ids and takes them out of the registry, so that
// the desktop may serve them again.
void release_key_grabs(const std::vector<std::uint32_t>& ids);

// What the user gets where the desktop does not serve these hotkeys itself.
std::string key_grab_notice(const std::vector<std::string>& texts);

}  // namespace fennick::platform
