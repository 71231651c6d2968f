#pragma once
// What every system's flushes share: telling the observer.
#include <filesystem>

namespace fennick::file_io {

// Called after each flush that succeeded.
void report_flushed(const std::filesystem::path& flushed);

}  // namespace fennick::file_io
