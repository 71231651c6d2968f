#pragma once

namespace fennick::app {

// The setup hook, once on the UI thread after `main` exists: the tray, both hotkeys with their one
// handler, then the daily-summary scheduler. Nothing in it stops start-up: each failure is a line
// on standard error.
void setup_app();

}  // namespace fennick::app
