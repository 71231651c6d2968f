/*
 * Shows a page's notification on the blocking pool and answers the page through its reply: "null"
 * on success, otherwise the quoted error text. If the pool cannot take the job, an error is
 * returned at once instead.
 */
#include "app/shell_notification.hpp"

#include "common/json.hpp"
#include "platform/notifications.hpp"
#include "runtime/runtime.hpp"

namespace fennick::app {

Result<void> show_notification_later(std::string title, std::string body, Reply reply) {
    const bool started =
        run_on_blocking_pool([reply = std::move(reply), title = std::move(title), body = std::move(body)] {
            const Result<void> shown = platform::show_notification(title, body);
            if (shown)
                reply(true, "null");
            else
                reply(false, json::quote(shown.error().full()));
        });
    if (!started) return fail("cannot show the notification: no thread to wait for the service");
    return {};
}

}  // namespace fennick::app
