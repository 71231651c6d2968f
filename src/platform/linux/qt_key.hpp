#pragma once
// A hotkey as Qt encodes a key combination (modifiers and key in one number), the form in which
// desktops that bind hotkeys themselves tell which key they bound.
#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

// 0 for a key Qt has no code for.
int qt_key_of(const Hotkey& hotkey);

}  // namespace fennick::platform
