// What the session's environment says about the desktop, and the Qt platform that follows.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/linux/desktop_session.hpp"

namespace fennick::platform {
namespace {

// Each case lists WAYLAND_DISPLAY, the session type and the expected answer. Wayland holds when
// the display variable is non-empty, whatever the type says, or when the type is exactly
// "wayland"; "Wayland-ish" and "tty" count as not Wayland.
TEST(DesktopSession, WaylandIsTheDisplayVariableOrTheSessionType) {
    const struct {
        std::string_view wayland_display, session_type;
        bool wayland;
    } cases[] = {
        {"wayland-0", "", true}, {"", "wayland", true}, {"wayland-1", "x11", true}, {"", "x11", false},
        {"", "", false},         {"", "tty", false},    {"", "Wayland-ish", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_wayland_session(c.wayland_display, c.session_type), c.wayland)
            << c.wayland_display << " / " << c.session_type;
}

// Only a Wayland session with no platform chosen by the user gets "xcb;wayland". Any user choice,
// and any session that is not Wayland, gives an empty string.
TEST(DesktopSession, AWaylandSessionRunsOnXWaylandUnlessTheUserChoseAPlatform) {
    EXPECT_EQ(qt_platform_for(true, ""), "xcb;wayland");
    EXPECT_EQ(qt_platform_for(true, "wayland"), "");
    EXPECT_EQ(qt_platform_for(true, "offscreen"), "");
    EXPECT_EQ(qt_platform_for(false, ""), "");
    EXPECT_EQ(qt_platform_for(false, "xcb"), "");
}

// An empty platform list is checked like "xcb;wayland": the message appears only when every
// display variable is empty. A platform keeps its kind with options or a suffix ("xcb:nograb" as
// X11, "wayland-egl" as Wayland). "offscreen", alone or in a list, needs no variable, so nothing
// is reported.
TEST(DesktopSession, AFailedStartNamesTheDisplayVariablesItsPlatformsLack) {
    const struct {
        std::string_view platforms, display, wayland_display, missing;
    } cases[] = {
        // The program's own choice, X11 or Wayland.
        {"", "", "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"xcb;wayland", "", "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"", ":0", "", ""},  // named, and could not be opened
        {"xcb;wayland", "", "wayland-0", ""},
        // The user's choice.
        {"xcb", "", "wayland-0", "DISPLAY is not set"},
        {"wayland", ":0", "", "WAYLAND_DISPLAY is not set"},
        {"wayland-egl", "", "", "WAYLAND_DISPLAY is not set"},
        {"xcb:nograb", "", "", "DISPLAY is not set"},
        {"xcb", ":9", "", ""},
        {"offscreen", "", "", ""},
        {"xcb;offscreen", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(missing_display_for(c.platforms, c.display, c.wayland_display), c.missing)
            << c.platforms << " / " << c.display << " / " << c.wayland_display;
}

}  // namespace
}  // namespace fennick::platform
