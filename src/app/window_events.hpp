#pragma once
// Closing a window of the program only hides it: the process ends through the tray's "Quit".
class QCloseEvent;

namespace fennick::app {

class ShellView;

void hide_on_close(ShellView& window, QCloseEvent& event);

}  // namespace fennick::app
