#pragma once
// PNG encoding with the system's own means (libspng here, WIC on Windows): 8-bit RGBA in, the file's
// bytes out through a sink, piece by piece.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick::platform {

using PngSink = std::function<Result<void>(std::string_view bytes)>;

// Where an encoding stopped: the header (signature and IHDR) or the image data after it.
enum class PngStage { header, data };

// Encodes `rgba` (width * height * 4 bytes, rows top to bottom, already checked by the caller) and
// hands the bytes to `sink` in order. A sink's failure ends the encoding and is the answer.
Result<void> write_png(const std::string& rgba, std::uint32_t width, std::uint32_t height, const PngSink& sink,
                       PngStage* stage);

}  // namespace fennick::platform
