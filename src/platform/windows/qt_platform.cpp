#include "platform/qt_platform.hpp"

namespace fennick::platform {

// Qt has one platform on Windows.
void choose_qt_platform() {}

}  // namespace fennick::platform
