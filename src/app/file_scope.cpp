#include "app/file_scope.hpp"

#include <algorithm>
#include <string>

#include "app/percent_decoding.hpp"

namespace fennick::app {

namespace fs = std::filesystem;

namespace {

// "**/attachments/**": some component is "attachments" and at least one component follows it.
bool matches_attachments(const fs::path& p) {
    std::vector<fs::path> parts(p.begin(), p.end());
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == "attachments") return true;
    return false;
}

}  // namespace

FileScope& local_file_scope() {
    static FileScope scope;
    return scope;
}

void add_dropped_path(FileScope& scope, const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return;
    if (!fs::is_regular_file(canonical, ec)) return;
    std::lock_guard lock(scope.mutex);
    scope.dropped_files.push_back(canonical);
}

bool scope_allows(FileScope& scope, const fs::path& canonical) {
    if (!canonical.is_absolute()) return false;
    if (matches_attachments(canonical)) return true;
    std::lock_guard lock(scope.mutex);
    return std::find(scope.dropped_files.begin(), scope.dropped_files.end(), canonical) != scope.dropped_files.end();
}

LocalFileAnswer resolve_local_file(FileScope& scope, std::string_view encoded_path) {
    LocalFileAnswer answer;
    if (encoded_path.empty() || encoded_path.front() != '/') return answer;
    std::string path;
    if (!strict_percent_decode(encoded_path.substr(1), path)) return answer;
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return answer;

    // Opened first, a link at the last component refused, without waiting on a FIFO or device;
    // then judged by what was opened.
    file_io::OpenFault fault = file_io::OpenFault::none;
    auto file = file_io::open_file(fs::path(path), file_io::OpenMode::read_no_follow, &fault);
    if (!file) {
        std::error_code ec;
        // A missing file is only "not found" when its place would be in the scope.
        fs::path weak = fs::weakly_canonical(fs::path(path), ec);
        if (fault == file_io::OpenFault::missing_folder && !ec && scope_allows(scope, weak))
            answer.refusal = LocalFileRefusal::not_found;
        return answer;
    }
    auto opened = file_io::opened_path(*file);
    if (!opened || !scope_allows(scope, *opened)) return answer;
    answer.file = std::move(*file);
    answer.path = std::move(*opened);
    answer.served = true;
    return answer;
}

}  // namespace fennick::app
