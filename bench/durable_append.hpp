#pragma once
// The reference every capture is timed against: what any program does to keep a record.
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace fennick::bench {

// Opens for appending (creating the file), writes, fdatasyncs, closes.
inline bool durable_append(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace fennick::bench
