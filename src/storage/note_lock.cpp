#include "storage/note_lock.hpp"

#include <vector>

#include "common/diagnostics.hpp"
#include "common/siphash.hpp"
#include "common/utf8_path.hpp"
#include "platform/file_io.hpp"

namespace fennick {

std::mutex NOTE_FILE_LOCK;

namespace {

using file_io::File;

// The lock file of the NoteWriteLock this thread holds, if any.
thread_local const std::string* current_lock_file = nullptr;

void warn(const std::string& lock_file, const char* what, const Error& e) {
    report_line("note lock file " + lock_file + " " + what + ": " + e.full());
}

// A note's lock file; not open when it cannot be used (the process lock still holds).
File open_lock_file(const std::string& lock_file) {
    auto opened = file_io::open_lock_file(utf8_path(lock_file));
    if (!opened) {
        warn(lock_file, "not used", opened.error());
        return File();
    }
    return std::move(*opened);
}

bool lock_fd(File& file, const std::string& lock_file) {
    if (!file.is_open()) return false;
    if (auto locked = file_io::lock_file(file); !locked) {
        warn(lock_file, "cannot be locked", locked.error());
        return false;
    }
    return true;
}

// Lock files stay open between writes (an append is then one lock pair, not an open, a path
// resolution and a close more). Guarded by NOTE_FILE_LOCK. A forked child shares the parent's
// open files, and a shared open file locks nothing against the parent, so it opens its own.
struct CachedLockFile {
    std::string note;
    std::string lock_file;
    File file;
};
std::vector<CachedLockFile> lock_cache;
std::uint64_t lock_cache_pid = 0;
constexpr size_t LOCK_CACHE_LIMIT = 16;

CachedLockFile& cached_lock_file(const std::filesystem::path& note_path) {
    const std::uint64_t pid = file_io::process_id();
    if (pid != lock_cache_pid) {
        lock_cache.clear();
        lock_cache_pid = pid;
    }
    const std::string note = path_utf8(note_path);
    for (auto& c : lock_cache) {
        if (c.note == note) return c;
    }
    if (lock_cache.size() >= LOCK_CACHE_LIMIT) lock_cache.clear();
    std::string lock_file = path_utf8(note_lock_file_path(note_path));
    File file = open_lock_file(lock_file);
    lock_cache.push_back(CachedLockFile{note, std::move(lock_file), std::move(file)});
    return lock_cache.back();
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
                  static_cast<unsigned long long>(siphash13(path_utf8(canonical), 0x666e6e6b, 0x6e6f7465)));
    return file_io::lock_file_path("note", hex);
}

NoteWriteLock::NoteWriteLock(const std::filesystem::path& note_path) : process_lock_(NOTE_FILE_LOCK) {
    CachedLockFile& cached = cached_lock_file(note_path);
    lock_file_ = cached.lock_file;
    if (lock_fd(cached.file, lock_file_)) locked_ = &cached.file;
    current_lock_file = &lock_file_;
}

NoteWriteLock::~NoteWriteLock() {
    current_lock_file = nullptr;
    if (locked_) file_io::unlock_file(*locked_);  // the file stays open in the cache
}

bool NoteWriteLock::held_by_this_thread(const std::filesystem::path& note_path) {
    return current_lock_file && *current_lock_file == path_utf8(note_lock_file_path(note_path));
}

NoteFileFlock::NoteFileFlock(const std::filesystem::path& note_path) {
    if (NoteWriteLock::held_by_this_thread(note_path)) return;
    const std::string lock_file = path_utf8(note_lock_file_path(note_path));
    file_ = std::make_unique<File>(open_lock_file(lock_file));
    if (!lock_fd(*file_, lock_file)) file_.reset();
}

NoteFileFlock::~NoteFileFlock() = default;  // the close ends the lock

}  // namespace fennick
