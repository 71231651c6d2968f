#pragma once
// The one handler of both global hotkeys.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/global_hotkeys.hpp"

namespace fennick {

struct HotkeyContext {
    std::shared_ptr<std::atomic<bool>> quick_append_busy;  // created false by the setup hook
    std::uint32_t show_capture_id = 0;
    std::uint32_t quick_append_id = 0;
};

// Called on the UI thread (released events may come from any thread); returns at once. The show
// id (tested first) brings the window "main" up; the quick-append id starts one quick append as a
// job of the blocking pool unless one is running. Failures go to standard error, one line each.
void handle_global_hotkey(const HotkeyContext& context, const HotkeyEvent& event);

}  // namespace fennick
