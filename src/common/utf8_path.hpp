#pragma once
// Paths and the UTF-8 text the program keeps them in (settings, notes, commands). A narrow string
// means the ANSI code page to std::filesystem on Windows, so every conversion goes through here.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/text.hpp"

namespace fennick {

inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The path's bytes as UTF-8 (on POSIX its bytes as they are, valid or not).
inline std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string bytes = path.u8string();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The path as the program displays it: lossy UTF-8.
inline std::string path_text(const std::filesystem::path& path) { return text::to_valid_utf8(path_utf8(path)); }

}  // namespace fennick
