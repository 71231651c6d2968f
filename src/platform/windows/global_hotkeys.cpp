// Global hotkeys on Windows: the hotkeys' WM_HOTKEY messages as Qt hands them on.
#include "platform/global_hotkeys.hpp"

#include <windows.h>

#include <utility>

#include "platform/portable/hotkey_registry.hpp"
#include "platform/portable/native_events.hpp"
#include "platform/windows/hotkeys.hpp"

namespace fennick::platform {

namespace {

// Returns true only for a WM_HOTKEY message whose id this process registered, after dispatching
// its key to the registry as a press; any other message, Windows or not, gives false, and no
// release is ever dispatched from here.
bool decode(const QByteArray& type, void* message) {
    if (type != "windows_generic_MSG") return false;
    const std::optional<NativeKey> key = windows_hotkey_of(*static_cast<const MSG*>(message));
    if (!key) return false;
    dispatch_hotkey_event(hotkey_registry(), *key, HotkeyState::pressed);
    return true;
}

}  // namespace

void register_global_hotkeys(const std::vector<HotkeyRegistration>& list, HotkeyHandler handler,
                             RefusalReport refused) {
    // The decoder is installed before the keys are registered, so a hotkey pressed right after
    // registration already has it.
    filter_native_events(decode);
    if (auto registered = register_hotkeys(hotkey_registry(), list, std::move(handler), windows_hotkey_hooks());
        !registered)
        refused(registered.error());
}

}  // namespace fennick::platform
