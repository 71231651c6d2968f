#pragma once
// What the global hotkeys of every system share: which service holds which hotkey under which
// native key, the refusal of a second registration, the dispatch of key events to the one
// handler, and what serves each hotkey now. A system supplies only the native key of a hotkey,
// the grab, and decoded events.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

struct NativeKey {
    std::uint32_t code = 0;       // the service's key code (X11 keycode, Windows virtual key, keysym)
    std::uint32_t modifiers = 0;  // in the service's own mask
    bool operator==(const NativeKey&) const = default;
};

// A grab's refusal because another program holds the combination: said so to the user.
inline constexpr std::string_view HELD_BY_ANOTHER_PROGRAM = "is already registered by another program";

struct NativeHotkeyHooks {
    // nullopt when this keyboard has no key for the hotkey.
    std::function<std::optional<NativeKey>(const Hotkey&)> key_of;
    // Takes the key for the whole session; a refusal's text goes on "hotkey <text> ", as in
    // HELD_BY_ANOTHER_PROGRAM.
    std::function<Result<void>(NativeKey)> grab;
    // Whose keys these are: keys of different services are never the same key.
    HotkeyService service = HotkeyService::key_grab;
};

struct HotkeyRegistry {
    struct Entry {
        std::uint32_t id = 0;
        HotkeyService service = HotkeyService::key_grab;
        NativeKey key;
    };
    std::vector<Entry> entries;
    // One per hotkey registered (by name and text), in the order of registration.
    std::vector<HotkeyStatus> statuses;
    HotkeyHandler handler;
};

// The process's one registry, for the system's hotkey service.
HotkeyRegistry& hotkey_registry();

// Registers in order and stops at the first refusal; earlier ones stay registered. The refusal
// names the hotkeys left unregistered after it too. The handler replaces the one before. Each
// hotkey's status follows: a key grab serves its setting's key, the desktop's answer is pending.
Result<void> register_hotkeys(HotkeyRegistry& registry, const std::vector<HotkeyRegistration>& hotkeys,
                              HotkeyHandler handler, const NativeHotkeyHooks& hooks);

// Takes the hotkeys of these ids out, so that another service may serve them.
void forget_hotkeys(HotkeyRegistry& registry, const std::vector<std::uint32_t>& ids);

// Hands a decoded event of a service's native key to the handler; false when no hotkey has that key.
bool dispatch_hotkey_event(const HotkeyRegistry& registry, NativeKey key, HotkeyState state,
                           HotkeyService service = HotkeyService::key_grab);

// Replaces the status of the hotkey of that name and text, or adds it.
void set_hotkey_status(HotkeyRegistry& registry, HotkeyStatus status);

}  // namespace fennick::platform
