/*
 * Serves the platform window calls from a static map keyed by label, which starts and resets with
 * the single window "main". Every call except window_exists goes through find, which logs "op
 * label" in calls even when the label is missing, then fails with "window not found". Each
 * operation checks its injected failure before changing state, so a failed unminimize leaves
 * minimized set.
 */
#include "fakes/fake_windows.hpp"

#include "platform/app_windows.hpp"

namespace fennick::fake {

Windows& windows() {
    // Seeding "main" on first use lets tests that never reset still find it.
    static Windows w = [] {
        Windows init;
        init.by_label["main"] = Window{};
        return init;
    }();
    return w;
}

void reset_windows() {
    // Replacing the whole struct clears calls and every window; re-adding "main" gives the same
    // state as first use.
    windows() = Windows{};
    windows().by_label["main"] = Window{};
}

}  // namespace fennick::fake

namespace fennick::platform {

namespace {
// The returned pointer points into the map and stays valid while that entry is not erased.
Result<fake::Window*> find(std::string_view op, std::string_view label) {
    auto& w = fake::windows();
    w.calls.push_back(std::string(op) + " " + std::string(label));
    auto it = w.by_label.find(std::string(label));
    if (it == w.by_label.end()) return fail("window not found: " + std::string(label));
    return &it->second;
}
}  // namespace

// Counting directly, without find, leaves calls untouched, so existence checks never show up in
// the call log.
bool window_exists(std::string_view label) { return fake::windows().by_label.count(std::string(label)) > 0; }

Result<bool> window_is_minimized(std::string_view label) {
    auto w = find("is_minimized", label);
    if (!w) return std::move(w).error();
    if ((*w)->fail_is_minimized) return fail(*(*w)->fail_is_minimized);
    return (*w)->minimized;
}

Result<void> window_unminimize(std::string_view label) {
    auto w = find("unminimize", label);
    if (!w) return std::move(w).error();
    if ((*w)->fail_unminimize) return fail(*(*w)->fail_unminimize);
    (*w)->minimized = false;
    return {};
}

Result<void> window_center(std::string_view label) {
    auto w = find("center", label);
    if (!w) return std::move(w).error();
    if ((*w)->fail_center) return fail(*(*w)->fail_center);
    return {};
}

Result<void> window_show(std::string_view label) {
    auto w = find("show", label);
    if (!w) return std::move(w).error();
    if ((*w)->fail_show) return fail(*(*w)->fail_show);
    (*w)->visible = true;
    return {};
}

Result<void> window_focus(std::string_view label) {
    auto w = find("focus", label);
    if (!w) return std::move(w).error();
    if ((*w)->fail_focus) return fail(*(*w)->fail_focus);
    return {};
}

// Hide has no injected failure; it fails only when the label does not exist.
Result<void> window_hide(std::string_view label) {
    auto w = find("hide", label);
    if (!w) return std::move(w).error();
    (*w)->visible = false;
    return {};
}

}  // namespace fennick::platform
