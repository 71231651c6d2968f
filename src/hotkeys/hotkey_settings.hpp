#pragma once
// The two hotkey texts of the settings, read once at start-up.
#include "settings/settings_records.hpp"

namespace fennick {

// Never fails: when the settings cannot be found, read or parsed it writes
// "failed to load settings for hotkeys, using defaults: {}" to standard error and gives the defaults.
HotkeySettings load_hotkey_settings();

}  // namespace fennick
