#include "platform/qt_platform.hpp"

namespace fennick::platform {

// Qt has one platform on Windows.
void choose_qt_platform() {}

// Every Windows session has its desktop.
std::string missing_display() { return {}; }

// The engine's sandbox runs for administrators too.
std::string web_engine_refusal() { return {}; }

}  // namespace fennick::platform
