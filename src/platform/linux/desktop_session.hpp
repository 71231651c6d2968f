#pragma once
// Which kind of desktop session the program was started in, from its environment.
#include <string_view>

namespace fennick::platform {

// WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland; an empty variable counts as unset.
bool is_wayland_session(std::string_view wayland_display, std::string_view session_type);
bool wayland_session();

// The Qt platform list for a session: in a Wayland session without a platform of the user's, X11
// first (as a client of XWayland), then Wayland itself where no X server runs; empty for "leave
// Qt's choice".
std::string_view qt_platform_for(bool wayland, std::string_view chosen_platform);

}  // namespace fennick::platform
