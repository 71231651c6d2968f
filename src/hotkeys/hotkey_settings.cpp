#include "hotkeys/hotkey_settings.hpp"

#include "common/diagnostics.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"

namespace fennick {

HotkeySettings load_hotkey_settings() {
    auto path = settings_path();
    Result<AppSettings> settings = path ? load_settings(*path, StoredKey::on_demand) : Result<AppSettings>(path.error());
    if (!settings) {
        report_line("failed to load settings for hotkeys, using defaults: " + settings.error().message());
        return default_hotkey_settings();
    }
    return settings->hotkeys;
}

}  // namespace fennick
