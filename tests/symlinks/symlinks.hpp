#pragma once
// Symbolic links for the tests of code that must never write through one. Not every system makes
// them: wine 8's CreateSymbolicLinkW answers success and makes nothing, and MinGW's
// std::filesystem makes no links at all. A test that needs a link skips where none can be made.
#include <filesystem>

namespace fennick::testing {

// Makes `link` point at `target` (a folder link when the target is a folder); false when the
// system made no link.
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

// Whether `path` itself is a link (a reparse point on Windows, which std::filesystem there
// does not see).
bool is_symlink(const std::filesystem::path& path);

}  // namespace fennick::testing

#define FENNICK_SYMLINK_OR_SKIP(target, link)                \
    if (!::fennick::testing::make_symlink((target), (link))) \
    GTEST_SKIP() << "this system makes no symbolic links (wine 8 answers CreateSymbolicLinkW without making one)"
