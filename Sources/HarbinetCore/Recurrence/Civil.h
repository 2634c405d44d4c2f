// Day numbers: days since 1970-01-01 in the proleptic Gregorian calendar (1970-01-01 is day 0,
// a Thursday; earlier days are negative). The recurrence walk works on these plain integers.
//
// The conversions are the era-based ones (eras of 400 years = 146097 days, years counted from
// 1 March so the leap day ends the year; 719468 days from 0000-03-01 to 1970-01-01). All
// arithmetic is 64-bit, so any int32 year, month or day (even out of range) is safe.
#pragma once

#include <cstdint>

namespace harbinet::civil {

struct YMD {
    std::int64_t year = 1970;
    int month = 1; // 1...12
    int day = 1;   // 1...31
};

// The day number of year/month/day. Months 1...12; a day past the month's end runs on into
// the following days, so 2024-02-30 is 2024-03-01.
constexpr std::int64_t days(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;                                   // [0, 399]
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1; // [0, 365] for real dates
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // [0, 146096]
    return era * 146097 + doe - 719468;
}

constexpr YMD ymd(std::int64_t n) {
    const std::int64_t z = n + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;                                      // [0, 146096]
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // [0, 399]
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // [0, 365]
    const std::int64_t mp = (5 * doy + 2) / 153;                                    // [0, 11]
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);                   // [1, 31]
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);                      // [1, 12]
    return YMD{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// 1 = Sunday ... 7 = Saturday.
constexpr int weekday(std::int64_t n) {
    const std::int64_t r = ((n % 7) + 7) % 7; // 0 is a Thursday
    return static_cast<int>((r + 4) % 7) + 1;
}

constexpr bool isLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int monthLength(std::int64_t y, int m) {
    if (m == 2) {
        return isLeapYear(y) ? 29 : 28;
    }
    return (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
}

static_assert(days(1970, 1, 1) == 0);
static_assert(days(2000, 3, 1) == 11017);
static_assert(weekday(0) == 5);  // Thursday
static_assert(weekday(-1) == 4); // Wednesday 1969-12-31
static_assert(ymd(days(2024, 2, 30)).month == 3 && ymd(days(2024, 2, 30)).day == 1);

} // namespace harbinet::civil
