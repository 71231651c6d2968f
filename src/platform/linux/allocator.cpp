#include "platform/allocator.hpp"

#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace fennick::platform {

// glibc raises its mmap threshold as large blocks are freed, after which freed memory stays in
// the heap; a fixed 128 KiB threshold gives large blocks back to the system when they are freed.
void return_large_blocks_when_freed() {
#ifdef __GLIBC__
    const char* threshold = std::getenv("MALLOC_MMAP_THRESHOLD_");
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if ((threshold && *threshold) || (tunables && std::strstr(tunables, "glibc.malloc.mmap_threshold"))) return;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace fennick::platform
