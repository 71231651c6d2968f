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

// Which URLs url.open may open is the link policy's (is_external_link_allowed).
struct PermissionSet {
    std::vector<Grant> grants;
};

PermissionSet default_permission_set();

bool permitted(const PermissionSet& set, std::string_view window_label, std::string_view operation);

// The refusal for an operation that no grant gives to the window.
std::string refusal_text(std::string_view window_label, std::string_view operation);

}  // namespace fennick::app
