#include "platform/linux/desktop_session.hpp"

#include <algorithm>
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

std::string missing_display_for(std::string_view platforms, std::string_view display,
                                std::string_view wayland_display) {
    bool x11 = platforms.empty();
    bool wayland = platforms.empty();
    while (!platforms.empty()) {
        const size_t end = std::min(platforms.find(';'), platforms.size());
        const std::string_view name = platforms.substr(0, end);  // with its options after ':'
        platforms.remove_prefix(std::min(end + 1, platforms.size()));
        if (name.starts_with("xcb"))
            x11 = true;
        else if (name.starts_with("wayland"))
            wayland = true;
        else if (!name.empty())
            return {};  // offscreen, vnc, eglfs, ...: no display variable of the session's
    }
    if ((x11 && !display.empty()) || (wayland && !wayland_display.empty())) return {};
    if (x11 && wayland) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return x11 ? "DISPLAY is not set" : "WAYLAND_DISPLAY is not set";
}

std::string missing_display() {
    return missing_display_for(env("QT_QPA_PLATFORM"), env("DISPLAY"), env("WAYLAND_DISPLAY"));
}

void choose_qt_platform() {
    const std::string_view platform = qt_platform_for(wayland_session(), env("QT_QPA_PLATFORM"));
    if (!platform.empty()) setenv("QT_QPA_PLATFORM", std::string(platform).c_str(), 1);
}

}  // namespace fennick::platform
