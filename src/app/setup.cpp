#include "app/setup.hpp"

#include <memory>

#include "app/tray.hpp"
#include "common/diagnostics.hpp"
#include "daily_summary/scheduler.hpp"
#include "hotkeys/global_hotkey.hpp"
#include "hotkeys/hotkey.hpp"
#include "hotkeys/hotkey_settings.hpp"
#include "platform/global_hotkeys.hpp"
#include "runtime/runtime.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_records.hpp"

namespace fennick::app {

namespace {

// What the desktop shows where it asks the user to confirm the hotkeys: the settings page's names.
constexpr const char* SHOW_CAPTURE_DESCRIPTION = "呼出窗口";
constexpr const char* QUICK_APPEND_DESCRIPTION = "快速保存剪贴板";

struct ParsedPair {
    Hotkey show;
    Hotkey quick;
};

Result<ParsedPair> parse_pair(const HotkeySettings& hotkeys) {
    FENNICK_TRY_ASSIGN(Hotkey show, parse_hotkey(hotkeys.show_capture));
    FENNICK_TRY_ASSIGN(Hotkey quick, parse_hotkey(hotkeys.quick_append_clipboard));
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
        HotkeyContext context{std::make_shared<std::atomic<bool>>(false), parsed->show.id, parsed->quick.id};
        platform::register_global_hotkeys(
            {{hotkeys.show_capture, parsed->show, "show_capture", SHOW_CAPTURE_DESCRIPTION},
             {hotkeys.quick_append_clipboard, parsed->quick, "quick_append_clipboard", QUICK_APPEND_DESCRIPTION}},
            [context](const HotkeyEvent& event) { handle_global_hotkey(context, event); },
            [](const Error& refusal) { report_line("failed to register global hotkeys: " + refusal.message()); });
    }

    // Endless, and nobody waits for it.
    run_on_blocking_pool(run_daily_summary_scheduler);
}

}  // namespace fennick::app
