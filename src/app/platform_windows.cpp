// The windows seam of the core on the shell's windows by label.
#include "platform/windows.hpp"

#include "app/shell_window.hpp"

namespace fennick::platform {

namespace {

// Turns a missing window into an error such as "main window not found", so no caller touches a
// null pointer.
fennick::Result<app::ShellView*> lookup(std::string_view label) {
    app::ShellView* w = app::find_window(label);
    if (!w) return fennick::fail(std::string(label) + " window not found");
    return w;
}

}  // namespace

bool window_exists(std::string_view label) { return app::find_window(label) != nullptr; }

Result<bool> window_is_minimized(std::string_view label) {
    auto w = lookup(label);
    if (!w) return std::move(w).error();
    // The first `*` unwraps the Result, the second the window pointer.
    return app::is_minimized(**w);
}

// Each use defines one platform function that looks the label up, returns the lookup error as is,
// or else returns the result of the same-named app function on that window.
#define FENNICK_WINDOW_OP(name, fn)              \
    Result<void> name(std::string_view label) {  \
        auto w = lookup(label);                  \
        if (!w) return std::move(w).error();     \
        return app::fn(**w);                     \
    }

// These four calls make window_unminimize, window_center, window_show and window_focus.
FENNICK_WINDOW_OP(window_unminimize, unminimize)
FENNICK_WINDOW_OP(window_center, center)
FENNICK_WINDOW_OP(window_show, show)
FENNICK_WINDOW_OP(window_focus, focus)

}  // namespace fennick::platform
