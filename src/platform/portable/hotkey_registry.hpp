#pragma once
// What the global hotkeys of every system share: which native key is registered for which
// hotkey, the refusal of a second registration, and the dispatch of key events to the one
// handler. A system supplies only the native key of a hotkey, the grab, and decoded events.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

struct NativeKey {
    std::uint32_t code = 0;       // the system's key code (X11 keycode, Windows virtual key)
    std::uint32_t modifiers = 0;  // in the system's own mask
    bool operator==(const NativeKey&) const = default;
};

struct NativeHotkeyHooks {
    // nullopt when this keyboard has no key for the hotkey.
    std::function<std::optional<NativeKey>(const Hotkey&)> key_of;
    // Takes the key for the whole session; a refusal's text goes on "hotkey <text> ", as in
    // "is already registered by another program".
    std::function<Result<void>(NativeKey)> grab;
};

struct HotkeyRegistry {
    struct Entry {
        std::uint32_t id = 0;
        NativeKey key;
    };
    std::vector<Entry> entries;
    HotkeyHandler handler;
};

// The process's one registry, for the system's hotkey service.
HotkeyRegistry& hotkey_registry();

// Registers in order and stops at the first refusal; earlier ones stay registered. The handler
// replaces the one before.
Result<void> register_hotkeys(HotkeyRegistry& registry, const std::vector<HotkeyRegistration>& hotkeys,
                              HotkeyHandler handler, const NativeHotkeyHooks& hooks);

// Takes the hotkeys of these ids out, so that another native key may serve them.
void forget_hotkeys(HotkeyRegistry& registry, const std::vector<std::uint32_t>& ids);

// Hands a decoded event of a native key to the handler; false when no hotkey has that key.
bool dispatch_hotkey_event(const HotkeyRegistry& registry, NativeKey key, HotkeyState state);

}  // namespace fennick::platform
