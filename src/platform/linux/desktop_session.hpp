#pragma once
// Which kind of desktop session the program was started in, from its environment.
#include <string>
#include <string_view>

namespace fennick::platform {

// WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland; an empty variable counts as unset.
bool is_wayland_session(std::string_view wayland_display, std::string_view session_type);
bool wayland_session();

// The Qt platform list for a session: in a Wayland session without a platform of the user's, X11
// first (as a client of XWayland), then Wayland itself where no X server runs; empty for "leave
// Qt's choice".
std::string_view qt_platform_for(bool wayland, std::string_view chosen_platform);

// What a session lacks for the Qt platforms in `platforms` (QT_QPA_PLATFORM's list, empty for the
// program's own choice of X11 or Wayland) when none of them could start: "DISPLAY is not set",
// "WAYLAND_DISPLAY is not set" or "neither DISPLAY nor WAYLAND_DISPLAY is set". Empty when the list
// names a platform that needs neither, or a display it needs is named (and could not be opened).
std::string missing_display_for(std::string_view platforms, std::string_view display, std::string_view wayland_display);

}  // namespace fennick::platform
