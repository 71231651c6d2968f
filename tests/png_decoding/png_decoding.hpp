#pragma once
// Tests read written PNG files back: the header fields as the file states them, the pixels through
// a decoder of the system (libspng here, WIC on Windows) that is not the writer's code.
#include <cstdint>
#include <string>

namespace fennick::testing {

struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    std::uint8_t color_type = 0, bit_depth = 0;  // from IHDR: 6 and 8 for 8-bit RGBA
    std::string rgba;                            // empty when the file does not decode
};

DecodedPng decode_png(const std::string& bytes);

// IHDR's fields, the first chunk after the 8-byte signature.
inline DecodedPng png_header(const std::string& bytes) {
    DecodedPng d;
    if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return d;
    const auto be32 = [&](size_t at) {
        std::uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    d.width = be32(16);
    d.height = be32(20);
    d.bit_depth = static_cast<std::uint8_t>(bytes[24]);
    d.color_type = static_cast<std::uint8_t>(bytes[25]);
    return d;
}

}  // namespace fennick::testing
