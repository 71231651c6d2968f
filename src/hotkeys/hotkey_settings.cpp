/*
 * Loads the user settings and returns their hotkey part; when loading fails it reports the error
 * on one line and returns the built-in defaults instead.
 */
#include "hotkeys/hotkey_settings.hpp"

#include "common/diagnostics.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"

namespace fennick {

HotkeySettings load_hotkey_settings() {
    auto settings = load_user_settings(StoredKey::on_demand);
    if (!settings) {
        report_line("failed to load settings for hotkeys, using defaults: " + settings.error().message());
        return default_hotkey_settings();
    }
    return settings->hotkeys;
}

}  // namespace fennick
