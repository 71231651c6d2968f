#pragma once
// The Qt platform plug-in the program runs on, where the system leaves a choice.

namespace fennick::platform {

// Called once, before the QApplication is built. A platform the user chose (QT_QPA_PLATFORM) is
// kept.
void choose_qt_platform();

}  // namespace fennick::platform
