/*
 * Names temporaries of a file as "." plus the name plus ".tmp-" and a suffix of fixed length, and
 * tells whether a folder entry is one.
 */
#include "platform/portable/temporaries.hpp"

namespace fennick::file_io {

std::filesystem::path temporary_prefix(const std::filesystem::path& name) {
    std::filesystem::path prefix(".");
    prefix += name.native();
    prefix += ".tmp-";
    return prefix;
}

bool is_temporary_of(const std::filesystem::path& entry, const std::filesystem::path& name) {
    const auto prefix = temporary_prefix(name).native();
    const auto& e = entry.native();
    // The exact length keeps out longer names that merely share the prefix.
    return e.size() == prefix.size() + TEMPORARY_SUFFIX_LENGTH && e.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace fennick::file_io
