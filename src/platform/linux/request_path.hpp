#pragma once
// The object path the desktop portal gives a caller's request, known before the call so that the
// answer's signal is subscribed to before it can come.
#include <string>
#include <string_view>

namespace fennick::platform {

// The caller's unique bus name (":1.42") and the handle_token it sends ("fennick_bind").
std::string portal_request_path(std::string_view unique_name, std::string_view token);

}  // namespace fennick::platform
