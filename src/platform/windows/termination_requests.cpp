#include "platform/termination_requests.hpp"

namespace fennick::platform {

// Windows sends a GUI program no signals: a logoff reaches it as WM_ENDSESSION, which Qt answers
// by quitting itself.
void on_termination_request(std::function<void()>) {}

}  // namespace fennick::platform
