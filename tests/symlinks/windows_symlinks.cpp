/*
 * Makes links through the Win32 call and reads them back from file attributes.
 */
#include "symlinks/symlinks.hpp"

#include <windows.h>

namespace fennick::testing {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (std::filesystem::is_directory(target)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return false;
    // A reported success still counts only if the link appears as a reparse point.
    return testing::is_symlink(link);
}

bool is_symlink(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES, for example on a missing path, counts as no link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace fennick::testing
