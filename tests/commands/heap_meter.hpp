#pragma once
// The bytes this test process holds through operator new, counted by replacing it: what a test
// measures when it bounds the memory that commands hold at once, whatever the allocator keeps.
#include <cstddef>

namespace fennick::testing::heap_meter {

std::size_t live();
// The most held at once since the last reset.
std::size_t peak();
void reset_peak();

}  // namespace fennick::testing::heap_meter
