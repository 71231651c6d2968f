#pragma once
// The local-file protocol's scope: files below a folder named "attachments" at any depth, plus the
// paths dropped onto a window. Every check is made on the canonical path (".." and symbolic links
// resolved), so a request cannot leave the scope through traversal or a link.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace fennick::app {

struct FileScope {
    std::mutex mutex;  // drops arrive on the UI thread, requests on the engine's IO thread
    std::vector<std::filesystem::path> dropped_files;
    std::vector<std::filesystem::path> dropped_dirs;  // with everything below them
};

// Drops extend the scope for the life of the process; a path that does not resolve adds nothing.
void add_dropped_path(FileScope& scope, const std::filesystem::path& path);

// Whether a canonical absolute path lies within the scope.
bool scope_allows(FileScope& scope, const std::filesystem::path& canonical);

enum class LocalFileRefusal { not_found, denied };

struct LocalFileAnswer {
    std::filesystem::path canonical;  // set when served
    LocalFileRefusal refusal = LocalFileRefusal::denied;
    bool served = false;
};

// Answers one request; `encoded_path` is the URL's path as written (percent-encoded), carrying the
// whole absolute file path as one component after the leading "/".
LocalFileAnswer resolve_local_file(FileScope& scope, std::string_view encoded_path);

// The URL of the local-file protocol for an absolute path (the whole path encoded as one component,
// as encodeURIComponent does).
std::string local_file_url(std::string_view absolute_path);

}  // namespace fennick::app
