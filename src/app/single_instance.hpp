#pragma once
// One running Fennick per session: a later start hands over to the running one, which brings
// main up as the tray's "Show" does, and ends. UI thread only.
#include "common/result.hpp"

namespace fennick::app {

// Call once the application object exists and before the web engine starts. A later start waits
// for the running instance, which may still be starting. True in a later start whose request the
// running instance has taken: that process ends at once with 0. Fails, with the line to write,
// when the running instance did not take it in time: the process ends and never runs beside it.
// Where it cannot be told (no session bus) one line says so and the program starts on its own.
Result<bool> handed_over_to_running_instance();

// Call once main exists: a request that came while it was being made is carried out now.
void main_window_created();

}  // namespace fennick::app
