#pragma once
// The application's windows, addressed by label ("main", "settings"). Called on the UI thread.
// Every operation on a label that has no window fails with a text saying so.
#include <string_view>

#include "common/result.hpp"

namespace fennick::platform {

bool window_exists(std::string_view label);
Result<bool> window_is_minimized(std::string_view label);
Result<void> window_unminimize(std::string_view label);
Result<void> window_center(std::string_view label);
Result<void> window_show(std::string_view label);
Result<void> window_focus(std::string_view label);
Result<void> window_hide(std::string_view label);

}  // namespace fennick::platform
