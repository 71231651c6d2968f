/*
 * Computes SipHash-1-3. The key words XORed into four fixed constants form the state, and each
 * 8-byte little-endian block gets one compression round. The tail and the length byte form a last
 * block, and three finalization rounds follow.
 */
#include "common/siphash.hpp"

#include <bit>
#include <cstring>

namespace fennick {
namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

inline uint64_t load_le64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // Bytes are read as little-endian on every host, so the hashes agree across platforms.
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

}  // namespace

uint64_t siphash13(std::string_view data, uint64_t k0, uint64_t k1) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    // For example, 13 bytes give one full block of 8 and a 5-byte tail.
    const size_t full = n - n % 8;
    for (size_t i = 0; i < full; i += 8) {
        const uint64_t m = load_le64(p + i);
        s.v3 ^= m;
        s.round();
        s.v0 ^= m;
    }
    // Only the low byte of the length goes into the top byte, so lengths that differ by 256 put
    // the same byte there.
    uint64_t last = static_cast<uint64_t>(n & 0xff) << 56;
    for (size_t i = 0; i < n % 8; ++i) last |= static_cast<uint64_t>(p[full + i]) << (8 * i);
    s.v3 ^= last;
    s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace fennick
