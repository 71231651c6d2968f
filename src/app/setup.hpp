#pragma once
#include "common/result.hpp"

namespace fennick::app {

// The setup hook, once on the UI thread after `main` exists: the tray, both hotkeys with their one
// handler, then the daily-summary scheduler. Only a tray failure makes it fail.
Result<void> setup_app();

}  // namespace fennick::app
