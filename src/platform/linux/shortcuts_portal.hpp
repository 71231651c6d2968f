#pragma once
// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts on the
// session bus), as Wayland desktops offer them: one session whose shortcuts the desktop binds,
// perhaps after asking the user, and whose Activated and Deactivated signals are the presses and
// releases of the process's hotkey registry. Everything runs on the UI thread, which never waits
// for the portal.
#include <functional>
#include <vector>

#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

// Answers later whether the session has a portal that offers GlobalShortcuts.
void probe_shortcuts_portal(std::function<void(bool offered)> answer);

// Enters the shortcuts in the registry, as the key grabs do, and asks the portal to bind the ones
// it took, each under its name with its description and its combination as the preferred trigger.
// `done` gets the portal's refusal, or else the registry's.
void bind_portal_shortcuts(const std::vector<HotkeyRegistration>& shortcuts, HotkeyHandler handler,
                           RegistrationDone done);

}  // namespace fennick::platform
