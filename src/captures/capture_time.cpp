/*
 * Formats a single local-time reading into all three stamps, so a capture's date, time and stamp
 * always agree.
 */
#include "captures/capture_time.hpp"

#include "common/local_time.hpp"

namespace fennick {

CaptureTime capture_time_at(std::time_t instant) {
    const std::tm tm = local_time_at(instant);
    return CaptureTime{format_date(tm), format_time(tm), format_compact_time(tm)};
}

CaptureTime capture_time_now() { return capture_time_at(std::time(nullptr)); }

}  // namespace fennick
