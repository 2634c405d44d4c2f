// A calendar day as the integer yyyymmdd.
//
// Day keys are always computed in an explicit calendar and zone (UTC for all-day events and
// holidays, the user's zone for timed events); this type only carries the number and its
// text form "%08d". Arithmetic on days lives with the calendar layer.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace harbinet {

struct DayKey {
    std::int32_t value = 0; // yyyymmdd, for example 20261216

    constexpr int year() const { return value / 10000; }
    constexpr int month() const { return (value / 100) % 100; }
    constexpr int day() const { return value % 100; }

    static constexpr DayKey fromYMD(int y, int m, int d) { return DayKey{y * 10000 + m * 100 + d}; }

    // The eight-digit text form, "%08d".
    std::string text() const;

    friend constexpr auto operator<=>(DayKey, DayKey) = default;
};

} // namespace harbinet
