#pragma once
// System-wide hotkeys: a hotkey and its events as the hotkey service defines them, and the
// registration of hotkeys with one handler, called on the UI thread; holding a combination is
// one press.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace fennick {

enum ModifierFlag : std::uint32_t {
    modifier_ctrl = 1u << 0,
    modifier_alt = 1u << 1,
    modifier_shift = 1u << 2,
    modifier_super = 1u << 3,
};

struct Hotkey {
    std::uint32_t modifiers = 0;  // ModifierFlag bits
    std::uint32_t keysym = 0;     // the key as an X11 keysym (letters lower-case: "J" is 0x6a)
    std::uint32_t id = 0;         // depends only on modifiers and key
};

enum class HotkeyState { pressed, released };

struct HotkeyEvent {
    std::uint32_t id = 0;  // Hotkey::id of the hotkey
    HotkeyState state = HotkeyState::pressed;
};

}  // namespace fennick

namespace fennick::platform {

struct HotkeyRegistration {
    std::string text;  // as configured, for error texts
    Hotkey hotkey;
    // What the hotkey does, for desktops that bind hotkeys themselves and may ask the user:
    // a name that stays the same across runs (the desktop keeps the user's own binding under it),
    // the description the user sees, and the id of its default combination.
    std::string name = {};
    std::string description = {};
    std::uint32_t default_id = 0;
};

// What serves a registered hotkey now, as the settings page shows it and standard error says it.
enum class HotkeyService { none, key_grab, desktop };
enum class HotkeyNote {
    none,
    pending,       // the desktop has not answered yet (it may be asking the user)
    desktop_key,   // the desktop binds another key than the setting's: its own choice or the user's there
    focus_only,    // a key grab in a Wayland session: it sees keys only while an X11 window has the focus
    taken,         // another program holds the combination
    no_key,        // the desktop holds no key for it
    not_tried,     // an earlier hotkey was refused, and registration stops at the first refusal
    desktop_gone,  // the desktop's shortcut service left the session bus; bound again once it is back
    refused,       // any other refusal, in `reason`
};
// Where the user changes the key the desktop binds.
enum class KeySettings { program, desktop, kde };
struct HotkeyStatus {
    std::string name;  // as registered
    std::string text;  // the setting
    HotkeyService service = HotkeyService::none;
    std::string key = {};  // the combination that fires it, as its service names it; empty when none
    HotkeyNote note = HotkeyNote::none;
    KeySettings settings = KeySettings::program;
    std::string reason = {};  // the refusal's text, for `refused`
};

using HotkeyHandler = std::function<void(const HotkeyEvent&)>;
using RefusalReport = std::function<void(const Error&)>;

// Registers in order and stops at the first refusal (earlier ones stay registered): a combination
// held by another program, or already by this one. `refused` gets each refusal, on the UI thread:
// before this returns where the system registers at once; later where the desktop binds hotkeys
// itself (it may ask the user first, and the UI thread does not wait for it), and again whenever
// such a desktop stops serving hotkeys it bound.
void register_global_hotkeys(const std::vector<HotkeyRegistration>& hotkeys, HotkeyHandler handler,
                             RefusalReport refused);

// Every hotkey registered so far, in the order of registration, with what serves it now. UI thread.
std::vector<HotkeyStatus> global_hotkey_status();

}  // namespace fennick::platform
