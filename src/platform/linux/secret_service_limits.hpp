#pragma once
// How long a call to the Secret Service may wait. A service that hangs would otherwise hold every
// settings load for D-Bus's 25 s. A lookup gives up soon (the key then stays absent, as for an
// unreadable store); a change may wait longer, since the store can ask the user to unlock it.
#include <chrono>

namespace fennick::platform {

struct SecretServiceLimits {
    std::chrono::milliseconds lookup{std::chrono::seconds(5)};
    std::chrono::milliseconds change{std::chrono::seconds(60)};
};

// The limits in force; tests shorten them.
SecretServiceLimits& secret_service_limits();

}  // namespace fennick::platform
