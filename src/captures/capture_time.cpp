#include "captures/capture_time.hpp"

namespace fennick {

namespace {
std::string format(const std::tm& tm, const char* pattern) {
    char buf[32];
    const size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}
}  // namespace

CaptureTime capture_time_at(std::time_t instant) {
    std::tm tm{};
    localtime_r(&instant, &tm);
    return CaptureTime{format(tm, "%Y-%m-%d"), format(tm, "%H:%M"), format(tm, "%H%M%S")};
}

CaptureTime capture_time_now() { return capture_time_at(std::time(nullptr)); }

}  // namespace fennick
