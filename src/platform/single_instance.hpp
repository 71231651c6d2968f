#pragma once
// One running program per user session. The first start claims a name tied to the application id
// with the desktop; a later start finds it, asks that process to bring its window up, and ends.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick::platform {

enum class InstanceClaim {
    first,        // this process holds the name: `activate` runs for every later start
    handed_over,  // another process holds it and has taken the request
    unknown,      // nobody can be asked (no session bus): this process holds nothing
};

struct InstanceOutcome {
    InstanceClaim claim;
    std::string unknown_because;  // for `unknown`: what stood in the way
};

// How long, in all, a later start waits for the running one to take its request: a holder that is
// still starting answers only once its event loop runs, which under load takes many seconds.
inline constexpr std::chrono::milliseconds INSTANCE_WAIT_LIMIT{60000};

// Call on the UI thread once the application object exists; `activate` is then called on that
// thread. While another process holds the name this waits for it, up to `wait_limit`, and claims
// the name itself if that process ends meanwhile. Fails when the holder has not taken the request
// by then (or refused it): this start must not run beside it.
Result<InstanceOutcome> claim_single_instance(std::string_view app_id, std::function<void()> activate,
                                              std::chrono::milliseconds wait_limit = INSTANCE_WAIT_LIMIT);

// The wait as the messages give it: "60 s", or "500 ms" for a part of a second.
inline std::string wait_text(std::chrono::milliseconds wait_limit) {
    const auto ms = wait_limit.count();
    return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
}

}  // namespace fennick::platform
