#pragma once

namespace fennick::app {

// Both hotkeys with their one handler, as early as the application exists: a desktop that binds
// them itself answers while the web engine starts. Nothing in it stops start-up: each failure is a
// line on standard error.
void register_hotkeys();

// The setup hook, once on the UI thread after `main` exists: the tray, then the daily-summary
// scheduler.
void setup_app();

}  // namespace fennick::app
