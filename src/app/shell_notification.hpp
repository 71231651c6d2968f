#pragma once
// The pages' notifications: shown by the system's service off the UI thread.
#include <string>

#include "app/shell_call.hpp"
#include "common/result.hpp"

namespace fennick::app {

// Shows the notification on the blocking pool (the service may be slow) and answers through
// `reply`, which outlives the window. Fails at once when no thread can wait for the service.
Result<void> show_notification_later(std::string title, std::string body, Reply reply);

}  // namespace fennick::app
