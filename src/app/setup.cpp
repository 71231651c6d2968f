/*
 * Registers the two global hotkeys and runs the setup hook. The configured hotkeys are parsed as a
 * pair; if either fails, both fall back to the defaults, and if even those fail no hotkey is
 * registered. The platform layer gets each hotkey's text, parsed form, name, description and
 * default id, plus one handler for both and a reporter for refusals.
 */
#include "app/setup.hpp"

#include <memory>
#include <string>

#include "app/tray.hpp"
#include "common/diagnostics.hpp"
#include "common/shared_facts.hpp"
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

struct ParsedPair {
    Hotkey show;
    Hotkey quick;
};

// Fails with the first hotkey that does not parse, so a pair exists only when both parse.
Result<ParsedPair> parse_pair(const HotkeySettings& hotkeys) {
    FENNICK_TRY_ASSIGN(Hotkey show, parse_hotkey(hotkeys.show_capture));
    FENNICK_TRY_ASSIGN(Hotkey quick, parse_hotkey(hotkeys.quick_append_clipboard));
    return ParsedPair{show, quick};
}

}  // namespace

void register_hotkeys() {
    HotkeySettings hotkeys = load_hotkey_settings();
    auto parsed = parse_pair(hotkeys);
    // One bad entry replaces both hotkeys with the defaults, not just the bad one.
    if (!parsed) {
        report_line("failed to parse configured hotkeys, using defaults: " + parsed.error().message());
        hotkeys = default_hotkey_settings();
        parsed = parse_pair(hotkeys);
    }
    if (!parsed) {
        report_line("failed to register global hotkeys: " + parsed.error().message());
        return;
    }
    // The defaults' ids: a desktop that keeps its own keys knows a changed hotkey by them.
    const auto defaults = parse_pair(default_hotkey_settings());
    // The context carries the ids of the hotkeys actually registered, and each copy of the handler
    // shares its one flag.
    HotkeyContext context{std::make_shared<std::atomic<bool>>(false), parsed->show.id, parsed->quick.id};
    // When the defaults themselves do not parse, 0 is passed as each default id.
    platform::register_global_hotkeys(
        {{hotkeys.show_capture, parsed->show, "show_capture",
          std::string(shared_facts::SHOW_CAPTURE_HOTKEY_DESCRIPTION), defaults ? defaults->show.id : 0},
         {hotkeys.quick_append_clipboard, parsed->quick, "quick_append_clipboard",
          std::string(shared_facts::QUICK_APPEND_CLIPBOARD_HOTKEY_DESCRIPTION), defaults ? defaults->quick.id : 0}},
        [context](const HotkeyEvent& event) { handle_global_hotkey(context, event); },
        [](const Error& refusal) { report_line("failed to register global hotkeys: " + refusal.message()); });
}

void setup_app() {
    build_tray();
    // Endless, and nobody waits for it.
    run_on_blocking_pool(run_daily_summary_scheduler);
}

}  // namespace fennick::app
