#pragma once
// One running Fennick per session: a later start hands over to the running one, which brings
// main up as the tray's "Show" does, and ends. UI thread only.

namespace fennick::app {

// Call once the application object exists and before the web engine starts. True in a later
// start whose request the running instance has taken: that process ends at once with 0. Where
// it cannot be told (no session bus, a running instance that does not answer) one line says so
// and the program starts on its own.
bool handed_over_to_running_instance();

// Call once main exists: a request that came while it was being made is carried out now.
void main_window_created();

}  // namespace fennick::app
