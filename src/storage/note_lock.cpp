#include "storage/note_lock.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/diagnostics.hpp"
#include "common/siphash.hpp"

namespace fennick {

std::mutex NOTE_FILE_LOCK;

namespace {

thread_local const NoteWriteLock* current_lock = nullptr;
thread_local const std::string* current_lock_file = nullptr;

std::filesystem::path lock_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        std::filesystem::path p(runtime);
        std::error_code ec;
        if (p.is_absolute() && std::filesystem::is_directory(p, ec)) return p;
    }
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

// Opens a note's lock file; -1 when it cannot be used (the process lock still holds).
int open_lock_file(const std::string& lock_file) {
    int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EACCES) fd = ::open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        report_line("note lock file " + lock_file + " unavailable: " + std::strerror(errno));
        return -1;
    }
    // A file another user planted in a shared folder could be held forever: only use our own.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) {
        report_line("note lock file " + lock_file + " is not ours; not used");
        ::close(fd);
        return -1;
    }
    return fd;
}

bool lock_fd(int fd, const std::string& lock_file) {
    if (fd < 0) return false;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        report_line("cannot lock " + lock_file + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

int acquire_flock(const std::string& lock_file) {
    const int fd = open_lock_file(lock_file);
    if (fd >= 0 && !lock_fd(fd, lock_file)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Lock files stay open between writes (an append is then one flock pair, not an open, a path
// resolution and a close more). Guarded by NOTE_FILE_LOCK. A forked child shares the parent's
// open files, and a shared open file locks nothing against the parent, so it opens its own.
struct CachedLockFile {
    std::string note;
    std::string lock_file;
    int fd;
};
std::vector<CachedLockFile> lock_cache;
pid_t lock_cache_pid = 0;
constexpr size_t LOCK_CACHE_LIMIT = 16;

const CachedLockFile& cached_lock_file(const std::filesystem::path& note_path) {
    const pid_t pid = ::getpid();
    if (pid != lock_cache_pid) {
        for (const auto& c : lock_cache) {
            if (c.fd >= 0) ::close(c.fd);
        }
        lock_cache.clear();
        lock_cache_pid = pid;
    }
    for (const auto& c : lock_cache) {
        if (c.note == note_path.native()) return c;
    }
    if (lock_cache.size() >= LOCK_CACHE_LIMIT) {
        for (const auto& c : lock_cache) {
            if (c.fd >= 0) ::close(c.fd);
        }
        lock_cache.clear();
    }
    std::string lock_file = note_lock_file_path(note_path).native();
    const int fd = open_lock_file(lock_file);
    lock_cache.push_back(CachedLockFile{note_path.native(), std::move(lock_file), fd});
    return lock_cache.back();
}

void release_flock(int fd) {
    if (fd < 0) return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

void unlock_only(int fd) {
    if (fd >= 0) ::flock(fd, LOCK_UN);
}

}  // namespace

std::filesystem::path note_lock_file_path(const std::filesystem::path& note_path) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(note_path, ec);
    if (ec) {
        canonical = std::filesystem::absolute(note_path, ec);
        if (ec) canonical = note_path;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(siphash13(canonical.native(), 0x666e6e6b, 0x6e6f7465)));
    return lock_folder() / ("fennick-note-" + std::to_string(::geteuid()) + "-" + hex + ".lock");
}

NoteWriteLock::NoteWriteLock(const std::filesystem::path& note_path) : process_lock_(NOTE_FILE_LOCK) {
    const CachedLockFile& cached = cached_lock_file(note_path);
    lock_file_ = cached.lock_file;
    if (lock_fd(cached.fd, lock_file_)) lock_fd_ = cached.fd;
    previous_ = current_lock;
    current_lock = this;
    current_lock_file = &lock_file_;
}

NoteWriteLock::~NoteWriteLock() {
    current_lock = previous_;
    current_lock_file = previous_ ? &previous_->lock_file_ : nullptr;
    unlock_only(lock_fd_);  // the file stays open in the cache
}

bool NoteWriteLock::held_by_this_thread(const std::filesystem::path& note_path) {
    return current_lock_file && *current_lock_file == note_lock_file_path(note_path).native();
}

NoteFileFlock::NoteFileFlock(const std::filesystem::path& note_path) {
    if (NoteWriteLock::held_by_this_thread(note_path)) return;
    lock_fd_ = acquire_flock(note_lock_file_path(note_path).native());
}

NoteFileFlock::~NoteFileFlock() { release_flock(lock_fd_); }

}  // namespace fennick
