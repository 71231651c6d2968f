#include "common/local_time.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "test_support.hpp"

using namespace fennick;

namespace {
std::tm at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return ::fennick::testing::local_tm(y, mo, d, h, mi, s);
}
}  // namespace

TEST(LocalTime, YesterdayByTheCalendar) {
    struct Case {
        std::tm now;
        const char* yesterday;
    };
    const Case cases[] = {
        {at(2024, 3, 1, 0, 5), "2024-02-29"},
        {at(2025, 1, 1, 0, 5), "2024-12-31"},
        {at(2023, 3, 1, 23, 59), "2023-02-28"},
        {at(2024, 4, 1, 0, 30), "2024-03-31"},    // after a 23-hour day in Europe
        {at(2024, 10, 28, 0, 30), "2024-10-27"},  // after a 25-hour day
        {at(2024, 5, 2, 0, 40), "2024-05-01"},
    };
    for (const auto& c : cases) EXPECT_EQ(yesterday_date_string(c.now), c.yesterday);
    EXPECT_EQ(format_stamp(at(2024, 5, 2, 0, 40)), "2024-05-02 00:40");
    EXPECT_EQ(format_date(at(2024, 5, 2, 0, 40)), "2024-05-02");
}

// The stamps of a capture: the record's time and the attachment names' time.
TEST(LocalTime, TimesOfDay) {
    EXPECT_EQ(format_time(at(2024, 5, 2, 7, 5, 9)), "07:05");
    EXPECT_EQ(format_compact_time(at(2024, 5, 2, 7, 5, 9)), "070509");
    EXPECT_EQ(format_compact_time(at(2024, 12, 31, 23, 59, 59)), "235959");
}

TEST(LocalTime, YesterdayAcrossARealDaylightSavingChange) {
    // 00:30 local on the day after the spring change, through the C library's own local time.
    fennick::testing::set_env("TZ", "Europe/Berlin");
    tzset();
    std::tm t = at(2024, 4, 1, 0, 30);
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    std::tm local{};
    localtime_r(&when, &local);
    EXPECT_EQ(yesterday_date_string(local), "2024-03-31");
    fennick::testing::unset_env("TZ");
    tzset();
}
