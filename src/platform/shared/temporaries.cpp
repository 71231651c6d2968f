/*
 * Builds the ".<name>.tmp-" prefix of a file's temporaries and, in one folder listing, deletes
 * each entry that is not a folder and whose name is that prefix plus exactly
 * TEMPORARY_SUFFIX_LENGTH characters.
 */
#include "platform/shared/temporaries.hpp"

namespace fennick::file_io {

std::filesystem::path temporary_prefix(const std::filesystem::path& name) {
    std::filesystem::path prefix(".");
    prefix += name.native();
    prefix += ".tmp-";
    return prefix;
}

void remove_stale_temporaries(const std::filesystem::path& folder, const std::filesystem::path& name) {
    const auto prefix = temporary_prefix(name).native();
    std::error_code ec;
    // A listing error ends the loop quietly; removal errors are ignored too.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto entry = it->path().filename().native();
        // For "note.md", ".note.md.tmp-aB3x9Z" matches, while ".note.md.tmp-ab" does not.
        if (entry.size() == prefix.size() + TEMPORARY_SUFFIX_LENGTH && entry.compare(0, prefix.size(), prefix) == 0) {
            std::error_code ignored;
            if (!it->is_directory(ignored)) std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace fennick::file_io
