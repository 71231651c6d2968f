/*
 * Funnels every diagnostic line through one mutex to either a test sink or standard error.
 * report_line flattens the message to a single line before taking the lock, and set_report_sink
 * swaps the destination under that same lock.
 */
#include "common/diagnostics.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace fennick {

namespace {

std::mutex& report_mutex() {
    static auto* m = new std::mutex;  // never destroyed: jobs may still report at exit
    return *m;
}

std::function<void(std::string_view)>& report_sink() {
    static auto* sink = new std::function<void(std::string_view)>;
    return *sink;
}

}  // namespace

void report_line(std::string_view line) {
    std::string whole(line);
    for (char& c : whole) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    whole += '\n';
    std::lock_guard lock(report_mutex());
    // The sink runs with the lock held, so one call never overlaps another.
    if (const auto& sink = report_sink()) return sink(whole);
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

void set_report_sink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(report_mutex());
    report_sink() = std::move(sink);
}

}  // namespace fennick
