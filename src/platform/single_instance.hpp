#pragma once
// One running program per user session. The first start claims a name tied to the application id
// with the desktop; a later start finds it, asks that process to bring its window up, and ends.
#include <chrono>
#include <functional>
#include <string_view>

#include "common/result.hpp"

namespace fennick::platform {

enum class InstanceClaim {
    first,        // this process holds the name: `activate` runs for every later start
    handed_over,  // another process holds it and has taken the request
};

// How long a later start waits for the running one to take its request (it may still be starting).
inline constexpr std::chrono::milliseconds INSTANCE_ANSWER_TIMEOUT{10000};

// Call on the UI thread once the application object exists; `activate` is then called on that
// thread. Fails when it cannot be told whether another start runs: no session bus, or a running
// one that does not answer.
Result<InstanceClaim> claim_single_instance(std::string_view app_id, std::function<void()> activate);

}  // namespace fennick::platform
