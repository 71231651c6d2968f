#pragma once
// A thread with a stack of a chosen size, for work that needs more than a thread gets by default.
#include <cstddef>
#include <functional>

#include "common/result.hpp"

namespace fennick::platform {

// Runs `body` on a new thread with a stack of `stack_size` bytes and waits for it to end. Fails with
// the system's reason when the thread cannot be made. `body` must not throw.
Result<void> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& body);

}  // namespace fennick::platform
