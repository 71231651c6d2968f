#include "platform/allocator.hpp"

namespace fennick::platform {

// The Windows heap gives blocks of 512 KiB and more back to the system when they are freed.
void return_large_blocks_when_freed() {}

}  // namespace fennick::platform
