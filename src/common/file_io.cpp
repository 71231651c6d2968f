/*
 * Wraps POSIX calls into Result-returning steps for opening, writing, flushing and replacing
 * files. Every successful flush passes through sync_data or sync_folder, which hand the path to
 * flush_observer when one is set. replace_file_atomically composes the others: it resolves a link,
 * sweeps stale temporaries, writes a mkostemp file with write_all, fsyncs it, renames it over the
 * target and flushes the folder. create_folders flushes each newly made folder into its parent.
 */
#include "common/file_io.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fennick::file_io {

Error system_error(int err) { return Error::make(std::strerror(err)); }
Error system_error() { return system_error(errno); }

Result<int> open_regular(const std::filesystem::path& path, int flags, mode_t mode, int* failed_errno) {
    if (failed_errno) *failed_errno = 0;
    // O_NONBLOCK keeps the open of a FIFO or device from waiting; it is cleared again below once
    // the file is known to be regular.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int err = errno;
        if (failed_errno) *failed_errno = err;
        // A FIFO without a reader (or a socket) refuses a non-blocking writer with ENXIO.
        if (err == ENXIO) return Error::make("not a regular file");
        return system_error(err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return system_error(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // A directory gets the system's EISDIR text; any other non-regular kind gets the fixed
        // text.
        return Error::make(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    const int fl = ::fcntl(fd, F_GETFL);
    // If reading the flags fails, the descriptor stays non-blocking.
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

Result<void> write_all(int fd, std::string_view bytes, size_t* written) {
    size_t done = 0;
    // Every return path calls this, so a caller sees the partial count, e.g. 4096 of 10000 bytes
    // written before an error.
    const auto report = [&] {
        if (written) *written = done;
    };
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // An interrupted write retries from the same offset without counting anything.
            if (errno == EINTR) continue;
            const int err = errno;
            report();
            return system_error(err);
        }
        if (n == 0) {
            report();
            return Error::make("write accepted no bytes");
        }
        done += static_cast<size_t>(n);
    }
    report();
    return {};
}

std::atomic<FlushObserver> flush_observer{nullptr};

namespace {

void flushed(const std::filesystem::path& p) {
    if (FlushObserver observe = flush_observer.load(std::memory_order_relaxed)) observe(p);
}

}  // namespace

Result<void> sync_data(int fd, const std::filesystem::path& path) {
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) return system_error();
    }
    flushed(path);
    return {};
}

Result<void> sync_folder(const std::filesystem::path& folder) {
    // An empty path, as parent_path yields for a bare file name, means the working directory.
    const std::filesystem::path f = folder.empty() ? std::filesystem::path(".") : folder;
    const int dfd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return system_error();
    int rc = 0;
    while ((rc = ::fsync(dfd)) != 0 && errno == EINTR) {
    }
    // errno is saved before close can change it.
    const int err = errno;
    ::close(dfd);
    if (rc != 0) return system_error(err);
    flushed(f);
    return {};
}

Result<void> create_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;  // innermost first
    // Walks up from the folder until an existing entry is found, e.g. for a/b/c where only a
    // exists, missing becomes a/b/c then a/b.
    for (auto f = folder; !f.empty(); f = f.parent_path()) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return system_error(ENOTDIR);
            break;
        }
        missing.push_back(f);
        // The root is its own parent, so the walk stops there.
        if (f == f.parent_path()) break;
    }
    if (missing.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return Error::make(ec.message());
    // Outermost first: for the example above, a is flushed to record a/b, then a/b to record
    // a/b/c.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) FENNICK_TRY(sync_folder(it->parent_path()));
    return {};
}

namespace {

// Read without changing it: umask(0) would briefly open up files other threads create.
mode_t current_umask() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    // Any failure to read the file or find the Umask line falls back to 022.
    if (fd < 0) return 022;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return 022;
    buf[n] = 0;
    const char* at = std::strstr(buf, "Umask:");
    if (!at) return 022;
    // The field is octal, e.g. 0022, and only the permission bits are kept.
    return static_cast<mode_t>(std::strtoul(at + 6, nullptr, 8) & 0777);
}

}  // namespace

// A writer killed between creating its temporary file and the rename leaves ".<name>.tmp-XXXXXX"
// behind. The caller is the file's only writer, so no such file can belong to a live one: the
// next replacement clears them away.
static void remove_stale_temporaries(const std::filesystem::path& folder, const std::string& name) {
    const std::string prefix = "." + name + ".tmp-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().native();
        // mkostemp replaces exactly six characters, so only names of prefix length plus six match;
        // a listing error ends the sweep silently.
        if (entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0) {
            ::unlink(it->path().c_str());
        }
    }
}

Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // Rewrite the file the link points at; replacing the link itself would detach it.
        std::error_code ec;
        // weakly_canonical follows the links in the path, so the rename lands beside the real
        // file.
        auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (ec) return Error::make(ec.message());
        target = resolved;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return Error::make("not a regular file");

    // The sweep uses the resolved name, the same one the temporary below is built from.
    remove_stale_temporaries(folder, target.filename().native());
    std::string name = ".";
    name += target.filename().native();
    name += ".tmp-XXXXXX";
    std::string tmpl = (folder / name).native();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return system_error();
    const auto abandon = [&](Error e) -> Result<void> {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return e;
    };

    mode_t mode = 0;
    if (exists) {
        mode = old.st_mode & 07777;
        // Ownership is copied only when it differs from the effective ids; a failed fchown is
        // ignored and the write goes on.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
    } else {
        // New files get the usual creation mode, e.g. 0666 under umask 022 gives 0644.
        mode = 0666 & ~current_umask();
    }
    if (::fchmod(fd, mode) != 0) return abandon(system_error());
    if (auto w = write_all(fd, bytes); !w) return abandon(std::move(w).error());
    // The data is flushed before the rename so the name never points at unwritten content.
    if (::fsync(fd) != 0) return abandon(system_error());
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return system_error(err);
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return system_error(err);
    }
    // The new content is in place already; a failed flush of the rename changes nothing of that.
    [[maybe_unused]] auto synced = sync_folder(folder);
    return {};
}

}  // namespace fennick::file_io
