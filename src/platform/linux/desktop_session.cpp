#include "platform/linux/desktop_session.hpp"

#include <cstdlib>
#include <string>

#include "platform/qt_platform.hpp"

namespace fennick::platform {

namespace {

std::string_view env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool is_wayland_session(std::string_view wayland_display, std::string_view session_type) {
    return !wayland_display.empty() || session_type == "wayland";
}

bool wayland_session() { return is_wayland_session(env("WAYLAND_DISPLAY"), env("XDG_SESSION_TYPE")); }

// On X11 the key grabs, the window centring and the clipboard behave as everywhere else; Qt on
// Wayland can neither place a window nor read the clipboard of an unfocused one.
std::string_view qt_platform_for(bool wayland, std::string_view chosen_platform) {
    if (!wayland || !chosen_platform.empty()) return {};
    return "xcb;wayland";
}

void choose_qt_platform() {
    const std::string_view platform = qt_platform_for(wayland_session(), env("QT_QPA_PLATFORM"));
    if (!platform.empty()) setenv("QT_QPA_PLATFORM", std::string(platform).c_str(), 1);
}

}  // namespace fennick::platform
