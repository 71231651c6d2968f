#pragma once
// Desktop notifications: a title and a body, nothing else.
#include <string_view>

#include "common/result.hpp"

namespace fennick::platform {

// Shows one notification. May be called from any thread, several at once. Fails with the
// service's own text when the notification is refused. Blocks while the service answers, never
// longer than its own time limit (3 s for the D-Bus call of portable/): so call it off the UI thread.
// A caller that must answer sooner bounds its wait itself (notifications/notify.hpp); the pages'
// notifications wait on the blocking pool (app/shell_notification.hpp).
Result<void> show_notification(std::string_view title, std::string_view body);

}  // namespace fennick::platform
