#pragma once
// Steering of the fake windows: which exist, their state, injected failures, and every call.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fennick::fake {

struct Window {
    bool minimized = false;
    bool visible = false;
    std::optional<std::string> fail_is_minimized, fail_unminimize, fail_center, fail_show, fail_focus;
};

struct Windows {
    std::map<std::string, Window> by_label;  // windows that exist
    std::vector<std::string> calls;          // "show main", "focus main", …
};

Windows& windows();
void reset_windows();  // one window "main", not minimised, no failures, no calls

}  // namespace fennick::fake
