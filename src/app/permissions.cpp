/*
 * Builds the shell's operation grants and checks a window label and an operation against them. A
 * call is allowed only when one grant lists both, by exact string match. A label or operation that
 * no grant names is refused.
 */
#include "app/permissions.hpp"

#include <algorithm>

namespace fennick::app {

PermissionSet default_permission_set() {
    PermissionSet set;
    set.grants.push_back(
        Grant{{"main", "settings"},
              {"window.list", "window.show", "window.hide", "window.center", "window.focus", "window.set_size",
               "window.is_minimized", "window.create", "event.emit", "event.listen", "event.unlisten", "url.open"}});
    // Only "main" may show notifications; "settings" asking for it gets no match.
    set.grants.push_back(Grant{{"main"}, {"notification.show"}});
    set.grants.push_back(Grant{{"settings"}, {"hotkey.status"}});
    return set;
}

// Both must appear in the same grant: a window from one grant and an operation from another do not
// combine.
bool permitted(const PermissionSet& set, std::string_view window_label, std::string_view operation) {
    return std::any_of(set.grants.begin(), set.grants.end(), [&](const Grant& g) {
        return std::find(g.windows.begin(), g.windows.end(), window_label) != g.windows.end() &&
               std::find(g.operations.begin(), g.operations.end(), operation) != g.operations.end();
    });
}

std::string refusal_text(std::string_view window_label, std::string_view operation) {
    // Example: ("x", "url.open") gives "url.open not allowed on window x".
    return std::string(operation) + " not allowed on window " + std::string(window_label);
}

}  // namespace fennick::app
