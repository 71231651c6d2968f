/*
 * One function-local mutex serialises every caller's write and flush, so lines from different
 * threads never interleave.
 */
#include "commands/diagnostics.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace fennick {

void report_line(std::string_view line) {
    static std::mutex m;
    std::string whole(line);
    whole += '\n';
    std::lock_guard lock(m);
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

}  // namespace fennick
