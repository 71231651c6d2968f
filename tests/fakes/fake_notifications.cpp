/*
 * Records notifications from the platform call in one static State guarded by its mutex, with a
 * condition variable that holds requests while hanging is on. The getters return copies made under
 * the lock.
 */
#include "fakes/fake_notifications.hpp"

#include <condition_variable>
#include <mutex>

#include "platform/notifications.hpp"

namespace fennick::fake {

namespace {
struct State {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Notification> shown;
    std::optional<std::string> refuse;
    bool hang = false;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

std::vector<Notification> notifications() {
    std::lock_guard lock(state().m);
    return state().shown;
}

// Going through notifications() makes the copy under the lock, so this loop runs without holding
// it.
std::vector<std::string> notification_bodies() {
    std::vector<std::string> out;
    for (const auto& n : notifications()) out.push_back(n.body);
    return out;
}

void reset_notifications() {
    {
        std::lock_guard lock(state().m);
        state().shown.clear();
        state().refuse.reset();
        state().hang = false;
    }
    // Notifying after the lock scope lets woken requests take the mutex at once; without it, a
    // request blocked by hang would stay asleep.
    state().cv.notify_all();
}

void refuse_notifications(std::optional<std::string> error) {
    std::lock_guard lock(state().m);
    state().refuse = std::move(error);
}

void hang_notifications(bool hang) {
    {
        std::lock_guard lock(state().m);
        state().hang = hang;
    }
    state().cv.notify_all();
}

}  // namespace fennick::fake

namespace fennick::platform {

Result<void> show_notification(std::string_view title, std::string_view body) {
    auto& s = fake::state();
    std::unique_lock lock(s.m);
    // The refuse check comes after waking, so a refusal set while requests hang still applies to
    // them.
    s.cv.wait(lock, [&] { return !s.hang; });
    if (s.refuse) return fail(*s.refuse);
    s.shown.push_back(fake::Notification{std::string(title), std::string(body)});
    return {};
}

}  // namespace fennick::platform
