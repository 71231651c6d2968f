#pragma once
// The core's system notifications (the quick append, the clipboard captures, the summary command):
// title "Fennick" and a body, the wait for the service bounded. The pages' own notifications go
// through the shell instead (app/shell_notification.hpp).
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace fennick {

inline constexpr std::string_view NOTIFICATION_TITLE = "Fennick";
inline constexpr std::string_view APPENDED_BODY = "已追加到今日记录";

// How long a caller waits for the notification service. A service that hangs must never hold up
// a capture's answer; the request itself is left to finish on its own thread.
inline std::atomic<int> notification_timeout_ms{5000};

// nullopt when the service accepted the notification, else its error text.
std::optional<std::string> notify(std::string_view body);
std::optional<std::string> notify_appended();

// What every caller does: notify, and on failure write
// "failed to show fennick notification: {}" to standard error and go on.
void notify_or_report(std::string_view body);

}  // namespace fennick
