/*
 * Fills 16 bytes from a per-thread std::random_device, four bytes per 32-bit draw, sets the
 * version and variant bits, and writes the bytes as hyphenated lower-case hex.
 */
#include "common/random_uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace fennick {

std::string random_uuid() {
    // random_device reads the system's random source (getrandom) on this platform.
    thread_local std::random_device source;
    std::array<std::uint8_t, 16> b{};
    for (size_t i = 0; i < b.size(); i += 4) {
        const std::uint32_t r = source();
        for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    // The high nibble of byte 6 becomes 4 (the version) and the top two bits of byte 8 become 10
    // (the variant).
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0x0f];
    }
    return out;
}

}  // namespace fennick
