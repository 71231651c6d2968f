// The file steps on POSIX descriptors.
#include "platform/file_io.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/portable/flushes.hpp"
#include "platform/portable/temporaries.hpp"

namespace fennick::file_io {
namespace {

// Turns an errno value into the module's Error, with the system's text for that number as its
// message.
Error system_error(int err) { return Error::make(std::strerror(err)); }

int fd_of(const File& file) { return static_cast<int>(file.handle()); }

// ENOENT, or ENOTDIR when a path component is a file, means a missing folder; EEXIST is the clash
// create_new reports; everything else is other.
OpenFault fault_of(int err) {
    if (err == ENOENT || err == ENOTDIR) return OpenFault::missing_folder;
    if (err == EEXIST) return OpenFault::exists;
    return OpenFault::other;
}

// read_no_follow and create_new refuse a symlink as the last component, and create_new fails with
// EEXIST if anything is already there; the last return covers a value outside the enumeration.
int open_flags(OpenMode mode) {
    switch (mode) {
        case OpenMode::read: return O_RDONLY;
        case OpenMode::read_no_follow: return O_RDONLY | O_NOFOLLOW | O_NOCTTY;
        case OpenMode::append: return O_WRONLY | O_APPEND | O_CREAT;
        case OpenMode::create_new: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    return O_RDONLY;
}

// Read without changing it: umask(0) would briefly open up files other threads create.
mode_t current_umask() {
    // Reads the "Umask:" line of the process status; 022 is assumed whenever the file cannot be
    // read or has no such line.
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 022;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return 022;
    buf[n] = 0;
    const char* at = std::strstr(buf, "Umask:");
    if (!at) return 022;
    // at + 6 skips "Umask:", strtoul skips the whitespace and reads octal, and only permission
    // bits are kept: "Umask:\t0027" gives 027.
    return static_cast<mode_t>(std::strtoul(at + 6, nullptr, 8) & 0777);
}

}  // namespace

// A closed File returns success at once. The handle is marked invalid before ::close runs, so the
// same number is never closed twice; EINTR counts as success because on Linux the descriptor is
// already gone then.
Result<void> File::close() {
    if (handle_ == invalid) return {};
    const int fd = static_cast<int>(std::exchange(handle_, invalid));
    if (::close(fd) != 0 && errno != EINTR) return system_error(errno);
    return {};
}

Result<File> open_file(const std::filesystem::path& path, OpenMode mode, OpenFault* fault) {
    // fault is set to none first, so a caller reads a defined value on success and on failures
    // that are not open failures.
    if (fault) *fault = OpenFault::none;
    // O_NONBLOCK keeps the open from hanging on a FIFO; it is cleared again below once the target
    // is known to be a regular file.
    int flags = open_flags(mode) | O_NONBLOCK | O_CLOEXEC;
    bool created = mode == OpenMode::create_new;
    // An append opens an existing file first, to know whether it made the file.
    if (mode == OpenMode::append) flags &= ~O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    // Only an append creates a missing file on this second try, and created records that this call
    // made it.
    if (fd < 0 && errno == ENOENT && mode == OpenMode::append) {
        created = true;
        fd = ::open(path.c_str(), flags | O_CREAT, 0666);
    }
    if (fd < 0) {
        const int err = errno;
        if (fault) *fault = fault_of(err);
        // A FIFO without a reader (or a socket) refuses a non-blocking writer with ENXIO.
        if (err == ENXIO) return Error::make("not a regular file");
        return system_error(err);
    }
    // created tells the File's owner whether this open made the file; the type checks below come
    // after the File takes the descriptor.
    File file(fd, mode, created);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return system_error(errno);
    // Directories, FIFOs, sockets and devices are all rejected; a directory gets the system's
    // EISDIR text.
    if (!S_ISREG(st.st_mode)) {
        if (fault) *fault = OpenFault::other;
        return Error::make(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    const int fl = ::fcntl(fd, F_GETFL);
    // Restores blocking reads and writes; if F_GETFL fails the flag stays set.
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return file;
}

Result<std::filesystem::path> opened_path(File& file) {
    std::error_code ec;
    // Each open descriptor appears under /proc/self/fd as a link to the file it refers to, so this
    // gives its current path even after renames.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd_of(file)), ec);
    if (ec) return Error::make(ec.message());
    // Descriptors without a path, such as pipes and sockets, read back as names like "pipe:[N]",
    // which are not absolute.
    if (!path.is_absolute()) return Error::make("the system gives no path for the open file");
    return path;
}

// When take refuses, the File is closed here and false returned; release is called only after take
// accepts, leaving the descriptor to the taker.
bool hand_over_descriptor(File& file, const std::function<bool(int descriptor)>& take) {
    if (!take(fd_of(file))) {
        (void)file.close();
        return false;
    }
    file.release();
    return true;
}

// Loops because write may accept fewer bytes than asked; EINTR retries the same chunk. written
// gets the count accepted before every exit: with 10 bytes, a first write of 6 and a failing
// second, it is 6.
Result<void> write_all(File& file, std::string_view bytes, size_t* written) {
    size_t done = 0;
    const auto report = [&] {
        if (written) *written = done;
    };
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_of(file), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            report();
            return system_error(err);
        }
        // A zero count for a nonempty chunk would loop forever, so it is a failure.
        if (n == 0) {
            report();
            return Error::make("write accepted no bytes");
        }
        done += static_cast<size_t>(n);
    }
    report();
    return {};
}

// One read, retried only on EINTR; 0 means end of file, and fewer than size bytes is no error.
Result<size_t> read_some(File& file, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_of(file), buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return system_error(errno);
    }
}

Result<std::uint64_t> file_size(File& file) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) return system_error(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

namespace {

// Example: 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds_of(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Device and inode identify the file; size and the modification and status-change times show
// whether content or metadata changed since an earlier stamp.
FileStamp stamp_of(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size), nanoseconds_of(st.st_mtim), nanoseconds_of(st.st_ctim)};
}

}  // namespace

Result<FileStamp> file_stamp(File& file) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) return system_error(errno);
    return stamp_of(st);
}

// stat follows symlinks, so this stamps the file a link points at.
Result<FileStamp> file_stamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return system_error(errno);
    return stamp_of(st);
}

// A missing entry, or a path through a non-folder, is the kind missing rather than an error;
// link_loop turns true only for ELOOP.
Result<PathKind> path_kind(const std::filesystem::path& path, bool* link_loop) {
    if (link_loop) *link_loop = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return PathKind::missing;
        if (link_loop) *link_loop = err == ELOOP;
        return system_error(err);
    }
    if (S_ISREG(st.st_mode)) return PathKind::file;
    if (S_ISDIR(st.st_mode)) return PathKind::folder;
    return PathKind::other;
}

// An existing entry counts as success only when stat sees a folder there, a link to one included;
// an existing file keeps the EEXIST error.
Result<void> make_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0777) == 0) return {};
    const int err = errno;
    if (err == EEXIST) {
        if (auto kind = path_kind(folder); kind && *kind == PathKind::folder) return {};
    }
    return system_error(err);
}

Result<void> truncate_file(File& file, std::uint64_t size) {
    while (::ftruncate(fd_of(file), static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return system_error(errno);
    }
    return {};
}

namespace {

// fsync or fdatasync; a signal that interrupts one is no failure of the disk, so it is asked again.
Result<void> flush(int fd, int (*call)(int)) {
    while (call(fd) != 0) {
        if (errno != EINTR) return system_error(errno);
    }
    return {};
}

}  // namespace

Result<void> sync_data(File& file, const std::filesystem::path& path) {
    // fdatasync writes the data and the metadata needed to read it back; report_flushed runs only
    // after it succeeds.
    FENNICK_TRY(flush(fd_of(file), ::fdatasync));
    report_flushed(path);
    return {};
}

Result<void> sync_folder(const std::filesystem::path& folder) {
    // An empty path means the current folder.
    const std::filesystem::path f = folder.empty() ? std::filesystem::path(".") : folder;
    // Flushing the folder makes the entries created, renamed or removed in it durable.
    const int dfd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return system_error(errno);
    Result<void> flushed = flush(dfd, ::fsync);
    ::close(dfd);
    if (!flushed) return flushed;
    report_flushed(f);
    return {};
}

// A listing error ends the sweep, removal errors are ignored, and folders whose names match are
// left in place.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::filesystem::path& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_temporary_of(it->path().filename(), name)) {
            std::error_code ignored;
            if (!it->is_directory(ignored)) std::filesystem::remove(it->path(), ignored);
        }
    }
}

Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path target = path;
    struct stat lst {};
    // lstat sees the link itself, where stat would see its target.
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // Rewrite the file the link points at; replacing the link itself would detach it.
        std::error_code ec;
        // weakly_canonical resolves every link, even when the final target does not exist yet.
        auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (ec) return Error::make(ec.message());
        target = resolved;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // Only a regular file, or nothing at all, can be replaced.
    if (exists && !S_ISREG(old.st_mode)) return Error::make("not a regular file");

    // The temporary lives in the target's folder so that rename stays on one file system;
    // leftovers of earlier attempts are swept first.
    remove_stale_temporaries(folder, target.filename());
    std::string tmpl = (folder / temporary_prefix(target.filename())).native() + "XXXXXX";
    // mkostemp fills the trailing XXXXXX with a unique suffix and creates the file exclusively;
    // tmpl then holds the real name used by rename and unlink.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return system_error(errno);
    File temporary(fd, OpenMode::create_new);
    // Every failure from here on closes and deletes the temporary and returns e, leaving the
    // target untouched.
    const auto abandon = [&](Error e) -> Result<void> {
        (void)temporary.close();
        ::unlink(tmpl.c_str());
        return e;
    };

    mode_t mode = 0;
    if (exists) {
        // The replacement keeps all the old mode bits, setuid, setgid and sticky included, and the
        // old owner where the process may set it; a refused fchown is ignored.
        mode = old.st_mode & 07777;
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
    } else {
        // A new file gets what an open with 0666 would give: with umask 022, 0644.
        mode = 0666 & ~current_umask();
    }
    if (::fchmod(fd, mode) != 0) return abandon(system_error(errno));
    if (auto w = write_all(temporary, bytes); !w) return abandon(std::move(w).error());
    // The content is on disk before the rename, so after a crash the target holds either the old
    // or the complete new content.
    if (auto flushed = flush(fd, ::fsync); !flushed) return abandon(std::move(flushed).error());
    if (auto c = temporary.close(); !c) return abandon(std::move(c).error());
    // rename swaps the target in one step; readers see either the whole old or the whole new file.
    if (::rename(tmpl.c_str(), target.c_str()) != 0) return abandon(system_error(errno));
    // The new content is in place already; a failed flush of the rename changes nothing of that.
    [[maybe_unused]] auto synced = sync_folder(folder);
    return {};
}

std::filesystem::path lock_file_path(std::string_view kind, std::string_view key) {
    std::filesystem::path folder;
    // Uses the runtime folder only when it is set, absolute and a folder, otherwise the temp
    // folder, and /tmp if that fails. The effective uid in the name separates users: kind "x", key
    // "y" and uid 1000 give fennick-x-1000-y.lock.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute() &&
        std::filesystem::is_directory(runtime, ec)) {
        folder = runtime;
    } else {
        folder = std::filesystem::temp_directory_path(ec);
        if (ec) folder = "/tmp";
    }
    return folder /
           ("fennick-" + std::string(kind) + "-" + std::to_string(::geteuid()) + "-" + std::string(key) + ".lock");
}

Result<File> open_lock_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A file that exists but is not writable is opened read-only, which flock still accepts;
    // O_NOFOLLOW refuses a symlink at this path in both opens.
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return system_error(errno);
    File file(fd, OpenMode::read);
    // A file another user planted in a shared folder could be held forever: only use our own.
    struct stat st {};
    // Any fstat failure rejects the file as well.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) return Error::make("is not ours");
    return file;
}

Result<void> lock_file(File& file) {
    // Blocks until the exclusive lock is held; a signal restarts the wait. The lock belongs to the
    // open file, so closing it releases the lock.
    while (::flock(fd_of(file), LOCK_EX) != 0) {
        if (errno != EINTR) return system_error(errno);
    }
    return {};
}

// Errors are ignored.
void unlock_file(File& file) { ::flock(fd_of(file), LOCK_UN); }

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace fennick::file_io
