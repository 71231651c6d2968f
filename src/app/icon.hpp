#pragma once
#include <QIcon>

namespace fennick::app {

// The default window icon as a QIcon, for every window and the tray.
QIcon default_qicon();

}  // namespace fennick::app
