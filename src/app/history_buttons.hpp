#pragma once
// The mouse's back and forward buttons (X11 buttons 8 and 9) do nothing over the program's
// windows: each page is one document that holds what the user has not saved (the capture draft,
// an edited prompt), and walking the page's history would throw it away, as the context menu's
// Back and Forward would.
namespace fennick::app {

// Takes those buttons from every window of the program (ShellView). UI thread, once, after the
// application object exists.
void ignore_history_buttons();

}  // namespace fennick::app
