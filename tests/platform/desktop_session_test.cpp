// What the session's environment says about the desktop, and the Qt platform that follows.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/linux/desktop_session.hpp"

namespace fennick::platform {
namespace {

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

TEST(DesktopSession, AWaylandSessionRunsOnXWaylandUnlessTheUserChoseAPlatform) {
    EXPECT_EQ(qt_platform_for(true, ""), "xcb;wayland");
    EXPECT_EQ(qt_platform_for(true, "wayland"), "");
    EXPECT_EQ(qt_platform_for(true, "offscreen"), "");
    EXPECT_EQ(qt_platform_for(false, ""), "");
    EXPECT_EQ(qt_platform_for(false, "xcb"), "");
}

}  // namespace
}  // namespace fennick::platform
