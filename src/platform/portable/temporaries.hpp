#pragma once
// The temporaries of a whole-file replacement: ".<name>.tmp-XXXXXX" beside the file.
#include <filesystem>
#include <string>

namespace fennick::file_io {

inline constexpr size_t TEMPORARY_SUFFIX_LENGTH = 6;

// ".<name>.tmp-" for the file name `name`; the six characters that follow make it unique.
std::filesystem::path temporary_prefix(const std::filesystem::path& name);

// Whether `entry`, a name in the file's folder, is one of those of the file `name`.
bool is_temporary_of(const std::filesystem::path& entry, const std::filesystem::path& name);

// A writer killed between creating its temporary file and putting it in place leaves one behind.
// The caller is the file's only writer, so none of them can belong to a live one. Each system
// lists the folder with its own calls.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::filesystem::path& name);

}  // namespace fennick::file_io
