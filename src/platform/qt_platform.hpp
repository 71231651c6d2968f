#pragma once
// How Qt and its web engine start on this system: the platform plug-in, where the system leaves a
// choice, and what the system lacks when they cannot start.
#include <string>

namespace fennick::platform {

// Called once, before the QApplication is built. A platform the user chose (QT_QPA_PLATFORM) is
// kept.
void choose_qt_platform();

// When Qt found no platform to run on: what the session lacks for it ("neither DISPLAY nor
// WAYLAND_DISPLAY is set"), or empty when a display was named and could not be opened.
std::string missing_display();

// Why the web engine would refuse to start in this process (as root with its sandbox on), with
// what to do about it; empty when it can start. Called before the engine starts.
std::string web_engine_refusal();

}  // namespace fennick::platform
