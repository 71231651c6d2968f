#pragma once
// The form a path takes for the Win32 file calls. A plain path stops at 260 characters (folders at
// 248) unless the system is set up for more; the "\\?\" form goes to the file system as it is, up
// to 32,767 characters, so it must be whole: absolute, "\" only, no "." or ".." parts.
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace fennick::platform {

// "C:\a\b" as "\\?\C:\a\b" and "\\server\share\a" as "\\?\UNC\server\share\a". A relative path is
// taken from the current folder, and "/", "." and ".." are resolved the way the plain call resolves
// them; a path already in that form, or a device's ("\\.\"), is kept. A ":" after the drive names
// an alternate data stream (in a folder's name it is no valid name at all): refused.
Result<std::wstring> long_path(const std::filesystem::path& path);

}  // namespace fennick::platform
