#pragma once
// The quick append of the clipboard to today's note, started by its hotkey.
#include <atomic>
#include <memory>
#include <string>

namespace fennick {

// The processor id for quick appends: settings' default_quick_append_processor_id when it is
// "auto", "none" or an enabled item's id, else "auto". Never fails.
std::string resolve_quick_append_processor();

// The body of one quick-append task. Clears `busy` on every way out, exceptions included.
// Outcomes are notified and written to standard error; nothing is returned.
void run_quick_append(std::shared_ptr<std::atomic<bool>> busy);

}  // namespace fennick
