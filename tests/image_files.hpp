#pragma once
// Files the tests drop as images: the first bytes of each format the attachments accept, then
// whatever the test wants to find again in the copy.
#include <string>
#include <string_view>

namespace fennick::testing {

inline std::string image_bytes(std::string_view format, std::string_view rest = "image data") {
    std::string head;
    if (format == "png") head = std::string("\x89PNG\r\n\x1a\n", 8);
    if (format == "jpg") head = "\xff\xd8\xff\xe0";
    if (format == "gif") head = "GIF89a";
    if (format == "webp") head = "RIFF\x24\x08\x01" + std::string(1, '\0') + "WEBPVP8 ";
    // The 14 bytes of the file header, then the size of a BITMAPINFOHEADER (40).
    if (format == "bmp") head = std::string("BM\x36\x04\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18);
    return head.append(rest);
}

}  // namespace fennick::testing
