#include "app/file_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strict: a "%" that does not start an escape makes the path unusable.
bool strict_percent_decode(std::string_view s, std::string& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return false;
        int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// The path of the file an open descriptor refers to, as the system resolved it when opening.
bool own_path(int fd, fs::path& out) {
    std::error_code ec;
    out = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return !ec && out.is_absolute();
}

}  // namespace

OpenFile& OpenFile::operator=(OpenFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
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
    OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        const int err = errno;
        std::error_code ec;
        // A missing file is only "not found" when its place would be in the scope.
        fs::path weak = fs::weakly_canonical(fs::path(path), ec);
        if ((err == ENOENT || err == ENOTDIR) && !ec && scope_allows(scope, weak))
            answer.refusal = LocalFileRefusal::not_found;
        return answer;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return answer;
    fs::path opened;
    if (!own_path(file.get(), opened) || !scope_allows(scope, opened)) return answer;
    answer.file = std::move(file);
    answer.path = std::move(opened);
    answer.served = true;
    return answer;
}

std::string local_file_url(std::string_view absolute_path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "fennick-file://localhost/";
    for (unsigned char c : absolute_path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

}  // namespace fennick::app
