#pragma once
// The file steps of the settings file, the note writers and the attachment savers, one set for
// every system (POSIX descriptors or Win32 handles underneath). Real files in every build: the
// tests check what lands on disk.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/result.hpp"

namespace fennick::file_io {

enum class OpenMode {
    read,            // an existing regular file (or a link to one)
    read_no_follow,  // an existing regular file, never through a link at its name (refused, not followed)
    append,          // created when absent; every write lands at the end, also past another program's
    create_new,      // a new file: anything already at the name, a link too, is refused and not followed
};

// Why an open failed, for callers that can do something about it.
enum class OpenFault { none, missing_folder, exists, other };

// An open file; closed when destroyed.
class File {
public:
    using Handle = std::intptr_t;
    static constexpr Handle invalid = -1;  // -1 is also Win32's INVALID_HANDLE_VALUE

    File() = default;
    File(Handle handle, OpenMode mode, bool created = false) : handle_(handle), mode_(mode), created_(created) {}
    File(File&& other) noexcept
        : handle_(std::exchange(other.handle_, invalid)), mode_(other.mode_), created_(other.created_) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            (void)close();
            handle_ = std::exchange(other.handle_, invalid);
            mode_ = other.mode_;
            created_ = other.created_;
        }
        return *this;
    }
    ~File() { (void)close(); }

    Handle handle() const { return handle_; }
    // Gives the handle up: closing it is the caller's now.
    Handle release() { return std::exchange(handle_, invalid); }
    OpenMode mode() const { return mode_; }
    // The open made the file: its folder's entry needs a flush too.
    bool created() const { return created_; }
    bool is_open() const { return handle_ != invalid; }
    // Closes now; a close can report that written data did not reach the file.
    Result<void> close();

private:
    Handle handle_ = invalid;
    OpenMode mode_ = OpenMode::read;
    bool created_ = false;
};

// Opens without ever waiting: a FIFO or a device in the place of a file is refused at once
// ("not a regular file") instead of blocking the caller, who may hold the note lock. The error
// text is the system's.
Result<File> open_file(const std::filesystem::path& path, OpenMode mode, OpenFault* fault = nullptr);

// The path of an open file as the system resolved it when opening it: what was opened, whatever
// links or renames the path it was opened by went through.
Result<std::filesystem::path> opened_path(File& file);

// Hands an open file to an API that takes a C runtime descriptor (QFile::open): `take` is given
// one and answers whether it took it over. When it did, `file` no longer holds the file; when
// not, the file is closed.
bool hand_over_descriptor(File& file, const std::function<bool(int descriptor)>& take);

// Writes every byte, retrying interrupted and short writes; a write that takes nothing is an error.
// `written` (when given) counts the bytes that went out, also on failure.
Result<void> write_all(File& file, std::string_view bytes, size_t* written = nullptr);

// Reads up to `size` bytes; 0 at the end of the file.
Result<size_t> read_some(File& file, char* buffer, size_t size);

Result<std::uint64_t> file_size(File& file);
Result<void> truncate_file(File& file, std::uint64_t size);

// Tells one version of a file from another: which file it is, its size and its times. The
// modification time can be set back by any tool (touch -r, cp -p, rsync -t); the change time is
// the system's own and moves with every write, rename or time set.
struct FileStamp {
    std::uint64_t volume = 0;  // device, or volume serial number
    std::uint64_t index = 0;   // inode, or file index
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // since 1970
    std::int64_t changed_ns = 0;   // since 1970: POSIX st_ctime, Windows the basic information's ChangeTime
    bool operator==(const FileStamp&) const = default;
};
Result<FileStamp> file_stamp(File& file);
// Of the file at `path`, a link followed.
Result<FileStamp> file_stamp(const std::filesystem::path& path);

// What is at a path, a link followed: nothing (no such file, or no such folder on the way), a
// regular file, a folder, or something else (a device, a FIFO). An error when the system cannot
// tell (no access to the folder, a name the system refuses, links that lead round in a loop);
// `link_loop` (when given) tells the last of these apart.
enum class PathKind { missing, file, folder, other };
Result<PathKind> path_kind(const std::filesystem::path& path, bool* link_loop = nullptr);

// Flushes to disk: a file's data, and a folder's entries (after a file was created or renamed in
// it). Every flush of the program goes through these two.
Result<void> sync_data(File& file, const std::filesystem::path& path);
Result<void> sync_folder(const std::filesystem::path& folder);

// The error of a path that must be a folder and is something else.
inline Error not_a_folder() { return Error::make(std::make_error_code(std::errc::not_a_directory).message()); }

// Creates `folder` with its missing parents, each new one flushed into the folder that holds it.
Result<void> create_folders(const std::filesystem::path& folder);

// Told of every flush that succeeded, with the file's or folder's path: tests see them happen.
using FlushObserver = void (*)(const std::filesystem::path& flushed);
extern std::atomic<FlushObserver> flush_observer;

// New content for `path` through a file in the same folder put in its place, flushed first and
// keeping what the old file had besides its bytes (permissions, owner; on Windows its attributes
// and security); a link is written through to its target. On failure the old file stays and no
// temporary remains. Temporaries that killed writers left are removed: the caller is the file's
// only writer (notes: the note lock; settings: the one thread that saves).
Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// A lock file of this user, outside any folder the user shares: `kind` and `key` name it
// (POSIX: $XDG_RUNTIME_DIR, else the temp folder, the user id in the name; Windows: a folder
// under the local application data).
std::filesystem::path lock_file_path(std::string_view kind, std::string_view key);

// Opens (creating) a lock file; refused when it is not a regular file of this user.
Result<File> open_lock_file(const std::filesystem::path& path);
// Waits for the exclusive lock of the whole file; the lock ends with unlock_file or the close.
Result<void> lock_file(File& file);
void unlock_file(File& file);

// Tells a forked child from its parent: the child's open files are shared ones.
std::uint64_t process_id();

}  // namespace fennick::file_io
