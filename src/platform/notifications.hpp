#pragma once
// Desktop notifications: a title and a body, nothing else.
#include <string_view>

#include "common/result.hpp"

namespace fennick::platform {

// Shows one notification. May be called from any thread, several at once. Fails with the
// service's own text when the notification is refused. Callers bound the wait themselves
// (see captures/notify.hpp), so an implementation may block while the service answers.
Result<void> show_notification(std::string_view title, std::string_view body);

}  // namespace fennick::platform
