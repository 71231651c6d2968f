#pragma once
// The web engine's sandbox, which the engine refuses to run as root: it then ends the process with
// a line of its own, unless the sandbox is switched off.
#include <string_view>

namespace fennick::platform {

// Whether the engine would refuse to start: as root, unless QTWEBENGINE_DISABLE_SANDBOX is set
// (to any value, as the engine reads it) or the engine's flags hold --no-sandbox.
bool web_engine_sandbox_refuses(bool root, bool disable_variable_set, std::string_view chromium_flags);

}  // namespace fennick::platform
