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
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace fennick::app {

struct FileScope {
    std::mutex mutex;  // drops arrive on the UI thread, requests on the engine's IO thread
    std::vector<std::filesystem::path> dropped_files;
};

// Drops extend the scope for the life of the process, by regular files only: a dropped folder
// (even "/") would open everything below it to the pages. A path that does not resolve adds nothing.
void add_dropped_path(FileScope& scope, const std::filesystem::path& path);

// Whether a canonical absolute path lies within the scope.
bool scope_allows(FileScope& scope, const std::filesystem::path& canonical);

enum class LocalFileRefusal { not_found, denied };

// An open file descriptor, closed with its holder.
class OpenFile {
public:
    OpenFile() = default;
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(OpenFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    OpenFile& operator=(OpenFile&& o) noexcept;
    OpenFile(const OpenFile&) = delete;
    ~OpenFile();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct LocalFileAnswer {
    OpenFile file;               // set when served: serve from this descriptor
    std::filesystem::path path;  // set when served: the opened file's own path, checked against the scope
    LocalFileRefusal refusal = LocalFileRefusal::denied;
    bool served = false;
};

// Answers one request; `encoded_path` is the URL's path as written (percent-encoded), carrying the
// whole absolute file path as one component after the leading "/". Never blocks on the file
// (a FIFO is refused, not waited for).
LocalFileAnswer resolve_local_file(FileScope& scope, std::string_view encoded_path);

// The URL of the local-file protocol for an absolute path (the whole path encoded as one component,
// as encodeURIComponent does).
std::string local_file_url(std::string_view absolute_path);

}  // namespace fennick::app
