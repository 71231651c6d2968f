#pragma once
// The tray icon and its menu, and bringing the window `main` up.
#include <QSystemTrayIcon>

#include <string_view>

namespace fennick::app {

// Builds the icon (id "fennick", tooltip "Fennick") with the menu Show / Open Capture / — / Quit.
// It cannot fail: where the desktop has no tray host it says so on standard error and goes on,
// and the icon appears if a tray shows up later.
void build_tray();

void handle_tray_icon_event(QSystemTrayIcon::ActivationReason reason);
void handle_tray_menu_event(std::string_view id);

// Brings the window `main` up (hotkeys/bring_up.hpp).
void show_main_window();

// The menu's "Quit", and what the system's request to end the program does (a logout, `kill`,
// Ctrl+C in its terminal): ends the event loop with exit code 0, after which start-up ends the
// process.
void quit();

}  // namespace fennick::app
