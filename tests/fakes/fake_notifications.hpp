#pragma once
// Steering of the fake notification service: records what is shown, can refuse or hang.
#include <optional>
#include <string>
#include <vector>

namespace fennick::fake {

struct Notification {
    std::string title;
    std::string body;
    bool operator==(const Notification&) const = default;
};

std::vector<Notification> notifications();  // shown so far, in order
std::vector<std::string> notification_bodies();
void reset_notifications();                                   // none shown, accepting, not hanging
void refuse_notifications(std::optional<std::string> error);  // set: every request fails with it
// While hanging, every request blocks until hanging is switched off (then it is shown).
void hang_notifications(bool hang);

}  // namespace fennick::fake
