#pragma once
// The shell's own operations that pages may call (windows, events, notifications, URL opening),
// each checked against the permission set for the calling window.
#include <string>
#include <string_view>

namespace fennick::app {

class ShellObject;

void run_shell_operation(ShellObject& caller, int call_id, const std::string& op, const std::string& args_json);

// Drops the event listeners of a window's page (its document is gone).
void forget_listeners(std::string_view label);

}  // namespace fennick::app
