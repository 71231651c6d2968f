#pragma once
// The shell's own operations that pages may call (windows, events, notifications, URL opening),
// each checked against the permission set for the calling window.
#include <string>

namespace fennick::app {

class ShellObject;

void run_shell_operation(ShellObject& caller, int call_id, const std::string& op, const std::string& args_json);

}  // namespace fennick::app
