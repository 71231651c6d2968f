#pragma once
// One instant of local time for a capture: every stamp of one capture comes from it.
#include <ctime>
#include <string>

namespace fennick {

struct CaptureTime {
    std::string date;   // "%Y-%m-%d", the note
    std::string time;   // "%H:%M", the record
    std::string stamp;  // "%H%M%S", attachment names
};

CaptureTime capture_time_now();
CaptureTime capture_time_at(std::time_t instant);

}  // namespace fennick
