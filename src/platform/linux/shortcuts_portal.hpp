#pragma once
// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts on the
// session bus), as Wayland desktops offer them: one session whose shortcuts the desktop binds,
// perhaps after asking the user, and whose Activated and Deactivated signals are the presses and
// releases of the process's hotkey registry. Everything runs on the UI thread, which never waits
// for the portal.
#include <functional>
#include <vector>

#include "common/result.hpp"
#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

// Answers later whether the session has a portal that offers GlobalShortcuts.
void probe_shortcuts_portal(std::function<void(bool offered)> answer);

// Hotkeys the portal cannot serve, and why: it refused or did not answer in time, the desktop left
// them unbound, or it stopped serving them (the session closed, the portal left the bus). Each
// hotkey is handed over once at most; its registry entry is still the portal's.
using PortalFallback = std::function<void(const std::vector<HotkeyRegistration>& unserved, const Error& why)>;

// Enters the shortcuts in the registry, as the key grabs do (its refusal goes to `refused` at
// once), and hands the ones it took to the portal, each under its name with its description and
// its combination as the preferred trigger: first with the session, which desktops that register
// shortcuts there bind without asking, then, for any not bound yet, to be bound.
void bind_portal_shortcuts(const std::vector<HotkeyRegistration>& shortcuts, HotkeyHandler handler,
                           const RefusalReport& refused, PortalFallback fallback);

}  // namespace fennick::platform
