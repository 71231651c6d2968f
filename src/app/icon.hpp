#pragma once
#include <QIcon>
#include <QImage>

namespace fennick::app {

// The program's icon as every window and the tray show it: the first image (16 x 16) of
// resources/icon.ico, embedded as a resource.
QImage default_icon_image();

// The same as a QIcon (needs the GUI application).
QIcon default_qicon();

}  // namespace fennick::app
