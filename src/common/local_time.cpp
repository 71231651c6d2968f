/*
 * Turns instants into local broken-down times with localtime_r and formats a std::tm as
 * fixed-width, zero-padded date and time text. The day before is found by calendar arithmetic on
 * std::chrono::year_month_day, which shares one date writer with format_date.
 */
#include "common/local_time.hpp"

#include <chrono>
#include <cstdio>

namespace fennick {

std::tm local_time_at(std::time_t instant) {
    std::tm out{};
    // localtime_r writes into the caller's tm, so no static buffer is shared between calls or
    // threads.
    localtime_r(&instant, &out);
    return out;
}

std::tm local_now() { return local_time_at(std::time(nullptr)); }

namespace {
std::string date_text(int year, unsigned month, unsigned day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year, month, day);
    return buf;
}
}  // namespace

std::string format_date(const std::tm& t) {
    // std::tm counts years from 1900 and months from 0: tm_year 100 and tm_mon 11 are written as
    // year 2000, month 12.
    return date_text(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday));
}

std::string format_time(const std::tm& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.tm_hour, t.tm_min);
    return buf;
}

std::string format_compact_time(const std::tm& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string format_stamp(const std::tm& t) { return format_date(t) + ' ' + format_time(t); }

std::string yesterday_date_string(const std::tm& now) {
    using namespace std::chrono;
    const year_month_day today{year{now.tm_year + 1900}, month{static_cast<unsigned>(now.tm_mon + 1)},
                               day{static_cast<unsigned>(now.tm_mday)}};
    // An out-of-range field such as tm_mday 0 or 32 fails ok(), and the earliest representable day
    // has no day before; either way `now`'s own date is returned.
    if (!today.ok() || today == year_month_day{year::min(), January, day{1}}) return format_date(now);
    // Going through sys_days crosses month and year ends, so day 1 of March becomes the last day
    // of February, leap years included.
    const year_month_day before{sys_days{today} - days{1}};
    return date_text(static_cast<int>(before.year()), static_cast<unsigned>(before.month()),
                     static_cast<unsigned>(before.day()));
}

}  // namespace fennick
