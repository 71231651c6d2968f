#pragma once
// A hotkey in the form the desktop portal takes as a preferred trigger: the XKB names of its
// modifiers and its key joined by "+", as "CTRL+ALT+j".
#include <optional>
#include <string>

#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

// nullopt for a key that XKB has no name for.
std::optional<std::string> preferred_trigger(const Hotkey& hotkey);

}  // namespace fennick::platform
