#pragma once
// The system's requests to end the program: a logout or `kill` (SIGTERM), Ctrl+C in the terminal
// it was started from (SIGINT), that terminal or session going away (SIGHUP). Each one ends the
// program the way the tray's "Quit" does instead of where it stands.
#include <functional>

namespace fennick::platform {

// From now on every such request calls `quit` on the UI thread, from its event loop. Call once on
// the UI thread, after the web engine has started: the engine sets the signals back to their
// defaults as it starts.
void on_termination_request(std::function<void()> quit);

}  // namespace fennick::platform
