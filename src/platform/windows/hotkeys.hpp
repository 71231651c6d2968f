#pragma once
// Windows only: system-wide hotkeys with RegisterHotKey for the calling thread's message queue, and
// the WM_HOTKEY messages that then arrive there. Qt-free; the shell hands its messages on.
#include <windows.h>

#include <optional>

#include "platform/portable/hotkey_registry.hpp"

namespace fennick::platform {

// The virtual key and MOD_ flags of a hotkey (holding the combination is one press), and the
// registration; call them on the thread whose queue gets the hotkeys' messages.
NativeHotkeyHooks windows_hotkey_hooks();

// The key of a WM_HOTKEY message for a hotkey registered by these hooks; nullopt for any other message.
std::optional<NativeKey> windows_hotkey_of(const MSG& message);

}  // namespace fennick::platform
