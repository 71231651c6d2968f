#pragma once
// Low-level file steps shared by the settings file, the note writers and the attachment savers.
#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "common/result.hpp"

namespace fennick::file_io {

// strerror of the current errno, as an Error.
Error system_error();
Error system_error(int err);

// Opens a file that must be a regular one (or a link to one) without ever waiting: a FIFO or a
// device in its place is refused at once ("not a regular file") instead of blocking the caller,
// who may hold the note lock. `flags` are open(2)'s; the descriptor returned blocks as usual.
// `failed_errno` (when given) receives open(2)'s errno when the open itself failed, else 0.
Result<int> open_regular(const std::filesystem::path& path, int flags, mode_t mode = 0, int* failed_errno = nullptr);

// Writes every byte, retrying interrupted and short writes; a write that takes nothing is an error.
// `written` (when given) counts the bytes that went out, also on failure.
Result<void> write_all(int fd, std::string_view bytes, size_t* written = nullptr);

// Flushes to disk: a file's data (fdatasync), and a folder's entries (after a file was created or
// renamed in it). Every flush of the program goes through these two.
Result<void> sync_data(int fd, const std::filesystem::path& path);
Result<void> sync_folder(const std::filesystem::path& folder);

// Creates `folder` with its missing parents, each new one flushed into the folder that holds it.
Result<void> create_folders(const std::filesystem::path& folder);

// Told of every flush that succeeded, with the file's or folder's path: tests see them happen.
using FlushObserver = void (*)(const std::filesystem::path& flushed);
extern std::atomic<FlushObserver> flush_observer;

// New content for `path` through a file in the same folder renamed over it, flushed first and
// keeping the old file's permissions; a link is written through to its target. On failure the
// old file stays and no temporary remains. Temporaries that killed writers left are removed: the
// caller is the file's only writer (notes: the note lock; settings: the one thread that saves).
Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The display text of a path.
inline std::string display(const std::filesystem::path& p) { return p.string(); }

}  // namespace fennick::file_io
