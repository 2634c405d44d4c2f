// A calendar day as the integer yyyymmdd.
//
// Day keys are always taken in an explicit calendar: UTC for all-day events and holidays, the
// user's (or the event's) zone for timed events. Arithmetic on keys runs on the proleptic
// Gregorian day count, which is what noon-UTC arithmetic gives: no zone or daylight-saving
// change can move a result by a day.
#pragma once

#include "Util/Instant.h"

#include <compare>
#include <cstdint>
#include <date/date.h>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

class Calendar;

struct DayKey {
    std::int32_t value = 0; // year * 10000 + month * 100 + day; 20240315 is 15 March 2024

    // year * 10000 + month * 100 + day, without validation.
    static constexpr DayKey from(int year, int month, int day) {
        return DayKey{year * 10000 + month * 100 + day};
    }
    // The day of `t` in the calendar's zone.
    static DayKey from(Instant t, const Calendar& calendar);
    // The day of `t` in UTC.
    static DayKey utc(Instant t);
    static DayKey fromDays(date::sys_days days);
    // Whole days from a to b; positive when b is later.
    static int daysBetween(DayKey a, DayKey b);
    // Trims horizontal blanks and reads the leading eight characters as a decimal number; a
    // date-time text such as "20240315T093000Z" reads as 20240315. Fewer than eight
    // characters, or eight that are not a number, give none.
    static std::optional<DayKey> parse(std::string_view text);

    constexpr int year() const { return value / 10000; }
    constexpr int month() const { return (value / 100) % 100; }
    constexpr int day() const { return value % 100; }

    // The day as a day count; components past a month's end run into the next month.
    date::sys_days days() const;
    // 12:00:00 UTC of the day.
    Instant noonUTC() const;
    // The first instant of the day in the calendar's zone (00:00, or the first existing instant
    // when a daylight-saving change skips midnight).
    Instant startIn(const Calendar& calendar) const;
    // The day `count` days later (earlier when negative).
    DayKey adding(int count) const { return fromDays(days() + date::days{count}); }
    // 1 = Sunday, 2 = Monday ... 7 = Saturday.
    int weekday() const;
    // Eight digits, zero-padded ("%08d").
    std::string text() const;

    friend constexpr auto operator<=>(DayKey, DayKey) = default;
};

} // namespace harbinet
