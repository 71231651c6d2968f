#include "app/setup.hpp"

#include <memory>

#include "app/tray.hpp"
#include "common/diagnostics.hpp"
#include "hotkeys/global_shortcut.hpp"
#include "hotkeys/hotkey_settings.hpp"
#include "hotkeys/shortcut.hpp"
#include "platform/global_shortcuts.hpp"
#include "runtime/runtime.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_records.hpp"
#include "app/scheduler_start.hpp"

namespace fennick::app {

namespace {

// What the desktop shows where it asks the user to confirm the hotkeys: the settings page's names.
constexpr const char* SHOW_CAPTURE_DESCRIPTION = "呼出窗口";
constexpr const char* QUICK_APPEND_DESCRIPTION = "快速保存剪贴板";

struct ParsedPair {
    Shortcut show;
    Shortcut quick;
};

Result<ParsedPair> parse_pair(const HotkeySettings& hotkeys) {
    FENNICK_TRY_ASSIGN(Shortcut show, parse_shortcut(hotkeys.show_capture));
    FENNICK_TRY_ASSIGN(Shortcut quick, parse_shortcut(hotkeys.quick_append_clipboard));
    return ParsedPair{show, quick};
}

}  // namespace

void setup_app() {
    build_tray();

    HotkeySettings hotkeys = load_hotkey_settings();
    auto parsed = parse_pair(hotkeys);
    if (!parsed) {
        report_line("failed to parse configured hotkeys, using defaults: " + parsed.error().message());
        hotkeys = default_hotkey_settings();
        parsed = parse_pair(hotkeys);
    }
    if (!parsed) {
        report_line("failed to register global hotkeys: " + parsed.error().message());
    } else {
        ShortcutContext context{std::make_shared<std::atomic<bool>>(false), parsed->show.id, parsed->quick.id};
        platform::register_global_shortcuts(
            {{hotkeys.show_capture, parsed->show, "show_capture", SHOW_CAPTURE_DESCRIPTION},
             {hotkeys.quick_append_clipboard, parsed->quick, "quick_append_clipboard", QUICK_APPEND_DESCRIPTION}},
            [context](const ShortcutEvent& event) { handle_global_shortcut(context, event); },
            [](const Result<void>& registered) {
                if (!registered) report_line("failed to register global hotkeys: " + registered.error().message());
            });
    }

    start_daily_summary_scheduler();
}

}  // namespace fennick::app
