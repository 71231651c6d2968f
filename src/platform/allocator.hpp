#pragma once
// Tuning of the process's memory allocator, done once before the web engine starts.

namespace fennick::platform {

// Lets large freed blocks go back to the system at once, unless the user tuned the allocator.
void return_large_blocks_when_freed();

}  // namespace fennick::platform
