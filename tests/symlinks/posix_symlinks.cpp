/*
 * Makes and detects links through std::filesystem. Creation failures throw here rather than return
 * false.
 */
#include "symlinks/symlinks.hpp"

namespace fennick::testing {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    if (std::filesystem::is_directory(target)) {
        std::filesystem::create_directory_symlink(target, link);
    } else {
        std::filesystem::create_symlink(target, link);
    }
    // Reaching this line means both create calls succeeded.
    return true;
}

bool is_symlink(const std::filesystem::path& path) { return std::filesystem::is_symlink(path); }

}  // namespace fennick::testing
