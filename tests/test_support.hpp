#pragma once
// Small helpers shared by the unit tests: a temporary folder removed at the end, whole-file I/O.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <cstdlib>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "common/diagnostics.hpp"

namespace fennick::testing {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("fennick-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// The environment of the test process (the C library's own setenv is POSIX only).
inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}
inline void unset_env(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// A broken-down local time for tests that pass the clock in.
inline std::tm local_tm(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Standard error redirected into a file for as long as this lives; text() reads what was written so
// far without ending the capture, so a test can poll for lines other threads write.
struct StderrFile {
    TempDir dir;
    std::filesystem::path file = dir / "stderr.txt";
    int saved = -1;
    StderrFile() {
        std::fflush(stderr);
        saved = ::dup(2);
#ifdef _WIN32
        // Binary: the text the program writes, not the C library's CR LF for each line end.
        int fd = ::_wopen(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
#else
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
#endif
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrFile() {
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
    StderrFile(const StderrFile&) = delete;
    StderrFile& operator=(const StderrFile&) = delete;
    std::string text() const {
        std::fflush(stderr);
        return read_file(file);
    }
};

// The diagnostic lines reported while this lives, taken instead of standard error.
class ReportedLines {
public:
    ReportedLines() {
        set_report_sink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            text_ += line;
            reported_.notify_all();
        });
    }
    ~ReportedLines() { set_report_sink({}); }
    ReportedLines(const ReportedLines&) = delete;
    ReportedLines& operator=(const ReportedLines&) = delete;

    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // What was reported so far; the next call starts empty.
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(text_, {});
    }
    // Waits until what was reported holds `part` (a task's line), at most `limit`; true when it does.
    bool wait_for(std::string_view part, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return reported_.wait_for(lock, limit, [&] { return text_.find(part) != std::string::npos; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable reported_;
    std::string text_;
};

#ifndef _WIN32
// AddressSanitizer's shadow memory does not fit under a capped address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SPACE_CAN_BE_CAPPED = false;
#elif defined(__has_feature)
inline constexpr bool ADDRESS_SPACE_CAN_BE_CAPPED = !__has_feature(address_sanitizer);
#else
inline constexpr bool ADDRESS_SPACE_CAN_BE_CAPPED = true;
#endif

// Caps the address space a megabyte above what is in use: small allocations still succeed, but
// no thread can be started (its stack does not fit). For a death-test child only. Returns the
// limit before, to put back.
inline rlimit leave_no_room_for_threads() {
    rlimit before{};
    ::getrlimit(RLIMIT_AS, &before);
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    rlimit capped = before;
    capped.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 20);
    ::setrlimit(RLIMIT_AS, &capped);
    return before;
}
#endif

}  // namespace fennick::testing

// A test that cannot mean anything on Windows says so and is skipped there; its body is then kept
// out of the Windows build with #ifndef _WIN32.
#ifdef _WIN32
#define FENNICK_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << (reason)
#else
#define FENNICK_SKIP_ON_WINDOWS(reason) (void)0
#endif
