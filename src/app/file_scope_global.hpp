#pragma once
#include "app/file_scope.hpp"

namespace fennick::app {

// The process's one local-file scope, shared by every window and the local-file protocol.
FileScope& local_file_scope();

}  // namespace fennick::app
