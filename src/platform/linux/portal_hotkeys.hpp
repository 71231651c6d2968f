#pragma once
// The hotkeys of a Wayland session, for the life of the process: served through the desktop
// portal, one session at a time; what the desktop bound checked against its own record where it
// keeps one (KDE Plasma's kglobalaccel, which alone shows a key another program holds); whatever
// the portal does not serve handed to the X11 key grabs where those can see keys; and bound again
// whenever the portal or the desktop's backend comes back after leaving the session bus. Each
// hotkey's status follows, and standard error says each change once.
#include <QString>

#include <string_view>
#include <vector>

#include "platform/global_hotkeys.hpp"

namespace fennick::platform {

// Registers the hotkeys for the desktop and asks the portal for them at once.
void serve_through_portal(const std::vector<HotkeyRegistration>& hotkeys, HotkeyHandler handler, RefusalReport refused);

// The name the desktop keeps a hotkey under. A desktop that stored a key under a name prefers it
// over a later proposal (KDE Plasma does), so a hotkey set to another combination than its default
// is proposed under a name of its own: the desktop takes the new key, while a key the user chose
// in the desktop's settings stays as long as the setting does.
QString portal_shortcut_id(const HotkeyRegistration& hotkey);

// The bus names of the desktop's portal backends, as XDG_CURRENT_DESKTOP ("KDE", "ubuntu:GNOME")
// names the desktop: org.freedesktop.impl.portal.desktop.kde, ….
std::vector<QString> portal_backends_of(std::string_view current_desktop);

}  // namespace fennick::platform
