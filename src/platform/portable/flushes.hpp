#pragma once
// What every system's file steps give the shared ones: telling the observer of a flush, and
// making one folder.
#include <filesystem>

#include "common/result.hpp"

namespace fennick::file_io {

// Called after each flush that succeeded.
void report_flushed(const std::filesystem::path& flushed);

// Makes one folder in an existing one; a folder already there (another capture's, made just now)
// is no error.
Result<void> make_folder(const std::filesystem::path& folder);

}  // namespace fennick::file_io
