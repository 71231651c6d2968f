#pragma once
// Which of the shell's own operations the pages of each window may call, granted by exact window
// label. The program's own commands are outside this set.
#include <string>
#include <string_view>
#include <vector>

namespace fennick::app {

struct Grant {
    std::vector<std::string> windows;     // exact labels
    std::vector<std::string> operations;  // shell operation names ("window.show", ...)
};

struct PermissionSet {
    std::vector<Grant> grants;
    std::vector<std::string> url_open_patterns;  // "mailto:*", "tel:*", "http://*", "https://*"
};

PermissionSet default_permission_set();

bool permitted(const PermissionSet& set, std::string_view window_label, std::string_view operation);

// The refusal for an operation that no grant gives to the window.
std::string refusal_text(std::string_view window_label, std::string_view operation);

}  // namespace fennick::app
