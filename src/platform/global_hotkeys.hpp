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
    // a name that stays the same across runs and settings (the desktop keeps the user's own
    // binding under it), and the description the user sees.
    std::string name = {};
    std::string description = {};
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

}  // namespace fennick::platform
