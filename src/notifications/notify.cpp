/*
 * Shows a notification on the blocking pool and waits at most notification_timeout_ms for its
 * outcome; nullopt means shown, otherwise an error text.
 */
#include "notifications/notify.hpp"

#include <chrono>
#include <exception>
#include <future>
#include <memory>

#include "common/diagnostics.hpp"
#include "platform/notifications.hpp"
#include "runtime/runtime.hpp"

namespace fennick {

std::optional<std::string> notify(std::string_view body) {
    // The shared promise and the copied body outlive this call when the wait times out while the
    // task still runs.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    run_on_blocking_pool([answer, body = std::string(body)] {
        std::optional<std::string> error;
        try {
            auto r = platform::show_notification(NOTIFICATION_TITLE, body);
            if (!r.ok()) error = r.error().message();
        } catch (...) {
            // A thrown exception becomes an error text, so set_value always runs and the future is
            // always fulfilled.
            error = exception_what(std::current_exception()).value_or("unknown failure of the notification service");
        }
        answer->set_value(std::move(error));
    });
    // The limit is loaded on each call, so a change applies to the next notification.
    const auto limit = std::chrono::milliseconds(notification_timeout_ms.load());
    if (future.wait_for(limit) != std::future_status::ready) {
        // The task keeps running after this return; its result is then dropped.
        return "notification service did not answer within " + std::to_string(limit.count()) + " ms";
    }
    return future.get();
}

std::optional<std::string> notify_appended() { return notify(APPENDED_BODY); }

void notify_or_report(std::string_view body) {
    // A failure is only reported; the caller gets no result.
    if (auto error = notify(body)) report_line("failed to show fennick notification: " + *error);
}

}  // namespace fennick
