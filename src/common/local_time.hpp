#pragma once
// Local calendar dates and times as the notes and the summary write them; `now` is always passed
// in, so callers and tests decide what time it is.
#include <ctime>
#include <string>

namespace fennick {

// The local date and time of an instant (localtime_r), and of the system clock now.
std::tm local_time_at(std::time_t instant);
std::tm local_now();

// "%Y-%m-%d", "%H:%M", "%H%M%S" and "%Y-%m-%d %H:%M" of a local time.
std::string format_date(const std::tm& t);
std::string format_time(const std::tm& t);
std::string format_compact_time(const std::tm& t);
std::string format_stamp(const std::tm& t);

// The previous local calendar day of `now`, by the calendar (never by subtracting 86,400 s, which
// lands on the wrong day around daylight-saving changes); `now`'s own date when there is none.
std::string yesterday_date_string(const std::tm& now);

}  // namespace fennick
