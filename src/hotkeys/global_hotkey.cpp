/*
 * Routes a pressed global hotkey by id: one id raises the capture window, the other starts a quick
 * append.
 */
#include "hotkeys/global_hotkey.hpp"

#include "hotkeys/bring_up.hpp"
#include "hotkeys/quick_append.hpp"
#include "runtime/runtime.hpp"

namespace fennick {

void handle_global_hotkey(const HotkeyContext& context, const HotkeyEvent& event) {
    if (event.state == HotkeyState::released) return;
    if (event.id == context.show_capture_id) {
        bring_window_up("main", "capture window");
        return;
    }
    if (event.id != context.quick_append_id || !context.quick_append_busy) return;
    bool expected = false;
    // A press while the busy flag is already true does nothing.
    if (!context.quick_append_busy->compare_exchange_strong(expected, true)) return;
    run_on_blocking_pool(quick_append_job(context.quick_append_busy));
}

}  // namespace fennick
