#include <gtest/gtest.h>

#include "app/link_policy.hpp"
#include "app/permissions.hpp"

namespace fennick::app {
namespace {

TEST(LinkPolicy, OnlyTheProgramsOriginIsOurs) {
    EXPECT_TRUE(is_app_url(QUrl("fennick://localhost/")));
    EXPECT_TRUE(is_app_url(QUrl("fennick://localhost/settings?x=1#y")));
    // Rejected are another host, a port, a user part, a similar scheme, https on localhost, and
    // the file, about, data and javascript schemes.
    for (const char* u : {"fennick://evil/", "fennick://localhost:8080/", "fennick://user@localhost/",
                          "fennick-file://localhost/%2Fetc%2Fpasswd", "https://localhost/", "file:///etc/passwd",
                          "about:blank", "data:text/html,hi", "javascript:alert(1)"})
        EXPECT_FALSE(is_app_url(QUrl(u))) << u;
}

TEST(LinkPolicy, ExternalLinksByExactScheme) {
    for (const char* u :
         {"https://example.com/a", "http://example.com", "HTTPS://EXAMPLE.com", "mailto:a@b.c", "tel:+4912345"})
        EXPECT_TRUE(is_external_link_allowed(QUrl(u))) << u;
    for (const char* u : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "https:", "http:///path",
                          "httpx://example.com", "ftp://example.com", "mailto:", "fennick://localhost/",
                          "smb://host/share", "vbscript:x", ""})
        EXPECT_FALSE(is_external_link_allowed(QUrl(u))) << u;
}

TEST(LinkPolicy, WindowsOpenOnApplicationPathsOnly) {
    EXPECT_EQ(app_url_for_path("/settings").toString(), "fennick://localhost/settings");
    EXPECT_EQ(app_url_for_path("/prompts").toString(), "fennick://localhost/prompts");
    EXPECT_EQ(app_url_for_path("/").toString(), "fennick://localhost/");
    // Full URLs, protocol-relative "//", a relative path, a slash followed by a backslash, the
    // empty string and a javascript URL all give an invalid QUrl.
    for (const char* p : {"https://example.com", "//example.com/x", "settings", "/\\example.com", "", "javascript:x"})
        EXPECT_FALSE(app_url_for_path(p).isValid()) << p;
}

TEST(Permissions, GrantedByExactLabel) {
    const PermissionSet set = default_permission_set();
    // Each case gives a window label, an operation and whether it must be granted.
    struct Case {
        const char* label;
        const char* op;
        bool allowed;
    } cases[] = {
        {"main", "window.list", true},
        {"main", "window.create", true},
        {"main", "event.emit", true},
        {"settings", "window.hide", true},
        {"settings", "event.listen", true},
        {"settings", "window.set_size", true},
        {"main", "notification.show", true},
        {"settings", "notification.show", false},
        {"settings", "hotkey.status", true},
        {"main", "hotkey.status", false},
        {"main", "window.unminimize", false},
        {"main", "window.close", false},
        {"main", "window.minimize", false},
        {"main", "clipboard.read", false},
        {"settings", "window.destroy", false},
        {"Main", "window.list", false},
        {"other", "window.list", false},
        {"", "window.list", false},
        {"main", "url.open", true},
        {"settings", "url.open", true},
    };
    // Labels must match exactly: "Main", an unknown label and the empty label are refused. Some
    // operations belong to one label only, such as notification.show to main and hotkey.status to
    // settings.
    for (const Case& c : cases) EXPECT_EQ(permitted(set, c.label, c.op), c.allowed) << c.label << " " << c.op;
}

}  // namespace
}  // namespace fennick::app
