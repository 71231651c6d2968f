#pragma once
// The tray icon and its menu, and bringing the window `main` up.
#include <QSystemTrayIcon>

#include <string_view>

#include "common/result.hpp"

namespace fennick::app {

// Builds the icon (id "fennick", tooltip "Fennick") with the menu Show / Open Capture / — / Quit.
// Where the desktop has no tray host it says so on standard error and goes on: the icon appears
// if a tray shows up later.
Result<void> build_tray();

void handle_tray_icon_event(QSystemTrayIcon::ActivationReason reason);
void handle_tray_menu_event(std::string_view id);

// Unminimised if minimised, centred, shown, and focused when showing worked; each failure is one
// line on standard error.
void show_main_window();

}  // namespace fennick::app
