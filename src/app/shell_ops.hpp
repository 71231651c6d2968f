#pragma once
// The shell's own operations that pages may call (windows, events, notifications, URL opening),
// each checked against the permission set for the calling window.
#include <optional>

#include "app/shell_call.hpp"

namespace fennick::app {

// The answer to the call, or none when the operation answers later through the call's reply.
std::optional<ShellAnswer> run_shell_operation(const ShellCall& call);

}  // namespace fennick::app
