#pragma once
// Local calendar dates and times as the summary uses them; `now` is always passed in, so callers
// and tests decide what time it is.
#include <ctime>
#include <string>

namespace fennick {

// The current local date and time (localtime_r of the system clock).
std::tm local_now();

// "%Y-%m-%d" and "%Y-%m-%d %H:%M" of a local time.
std::string format_date(const std::tm& t);
std::string format_stamp(const std::tm& t);

// The previous local calendar day of `now`, by the calendar (never by subtracting 86,400 s, which
// lands on the wrong day around daylight-saving changes); `now`'s own date when there is none.
std::string yesterday_date_string(const std::tm& now);

}  // namespace fennick
