#pragma once
// SipHash-1-3 with a 128-bit key (stable across runs and builds).
#include <cstdint>
#include <string_view>

namespace fennick {

uint64_t siphash13(std::string_view data, uint64_t k0 = 0, uint64_t k1 = 0);

}  // namespace fennick
