#pragma once
// The local-file protocol's scope: files below a folder named "attachments" at any depth, plus the
// regular files dropped onto a window. A request is answered with the file already opened (never
// following a link at its last component) and checked by the opened file's own path, so neither
// traversal, a link, nor a folder swapped for a link between the check and the read can leave the
// scope.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/file_io.hpp"

namespace fennick::app {

struct FileScope {
    std::mutex mutex;  // drops arrive on the UI thread, requests on the engine's IO thread
    std::vector<std::filesystem::path> dropped_files;
};

// The process's one local-file scope, shared by every window and the local-file protocol.
FileScope& local_file_scope();

// Drops extend the scope for the life of the process, by regular files only: a dropped folder
// (even "/") would open everything below it to the pages. A path that does not resolve adds nothing.
void add_dropped_path(FileScope& scope, const std::filesystem::path& path);

// Whether a canonical absolute path lies within the scope.
bool scope_allows(FileScope& scope, const std::filesystem::path& canonical);

enum class LocalFileRefusal { not_found, denied };

struct LocalFileAnswer {
    file_io::File file;          // set when served: serve from this file
    std::filesystem::path path;  // set when served: the opened file's own path, checked against the scope
    LocalFileRefusal refusal = LocalFileRefusal::denied;
    bool served = false;
};

// Answers one request; `encoded_path` is the URL's path as written (percent-encoded), carrying the
// whole absolute file path as one component after the leading "/". Never blocks on the file
// (a FIFO is refused, not waited for).
LocalFileAnswer resolve_local_file(FileScope& scope, std::string_view encoded_path);

}  // namespace fennick::app
