#pragma once
// System-wide hotkeys: X11 key grabs on the root window (RegisterHotKey on Windows). One handler
// for all of them, called on the UI thread; holding a combination is one press.
#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "hotkeys/global_shortcut.hpp"
#include "hotkeys/shortcut.hpp"

namespace fennick::app {

struct ShortcutRegistration {
    std::string text;  // as configured, for error texts
    Shortcut shortcut;
};

using ShortcutHandler = std::function<void(const ShortcutEvent&)>;

// Registers in order and stops at the first refusal (earlier ones stay registered), answering it:
// a combination held by another program, or already by this one.
Result<void> register_global_shortcuts(const std::vector<ShortcutRegistration>& shortcuts, ShortcutHandler handler);

}  // namespace fennick::app
