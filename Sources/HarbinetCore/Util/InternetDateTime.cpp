// The one reader and writer of RFC 3339 date-times, shared by the connectors whose services use them.
#include "Util/InternetDateTime.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <date/date.h>

namespace harbinet {
namespace {

// Reads exactly `count` ASCII digits at `at` into `value` and moves past them.
bool readDigits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
    // Checked before any read, so a text that ends early fails with the position and the value
    // untouched.
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

// Moves on only when the character matches, so a caller can test for an optional part, such as the
// fraction's dot, and continue from the same place.
bool readLiteral(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// The fraction after '.', as milliseconds; none when no digit follows.
std::optional<std::int64_t> readFraction(std::string_view text, std::size_t& at) {
    const std::size_t first = at;
    std::int64_t millis = 0;
    std::int64_t scale = 100;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        millis += (text[at] - '0') * scale; // digits past the millisecond are dropped
        // Integer division takes the scale from 100 to 10, 1 and then 0, so a fraction of any
        // length cannot overflow: ".25" gives 200 + 50 = 250, and ".1239" gives 123.
        scale /= 10;
        ++at;
    }
    if (at == first) {
        return std::nullopt;
    }
    return millis;
}

// "Z" or a signed hh:mm offset, as minutes east of UTC.
std::optional<int> readOffset(std::string_view text, std::size_t& at) {
    if (readLiteral(text, at, 'Z')) {
        return 0;
    }
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) {
        return std::nullopt;
    }
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int hours = 0, minutes = 0;
    if (!readDigits(text, at, 2, hours)) {
        return std::nullopt;
    }
    if (!readLiteral(text, at, ':') || !readDigits(text, at, 2, minutes) || hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    // The sign covers the minutes as well: "-05:30" is -(5 * 60 + 30) = -330.
    return sign * (hours * 60 + minutes);
}

} // namespace

// Checks the shape first, left to right through one shared position, and the ranges of the date
// and time only once the whole text has been read.
std::optional<Instant> parseInternetDateTime(std::string_view text) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, at, 4, year) || !readLiteral(text, at, '-') || !readDigits(text, at, 2, month) ||
        !readLiteral(text, at, '-') || !readDigits(text, at, 2, day) || !readLiteral(text, at, 'T') ||
        !readDigits(text, at, 2, hour) || !readLiteral(text, at, ':') || !readDigits(text, at, 2, minute) ||
        !readLiteral(text, at, ':') || !readDigits(text, at, 2, second)) {
        return std::nullopt;
    }
    std::int64_t millis = 0;
    if (readLiteral(text, at, '.')) {
        const auto fraction = readFraction(text, at);
        if (!fraction) {
            return std::nullopt;
        }
        millis = *fraction;
    }
    const auto offsetMinutes = readOffset(text, at);
    // Anything left after the offset, even a blank, refuses the text.
    if (!offsetMinutes || at != text.size()) {
        return std::nullopt;
    }
    const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                   date::day{static_cast<unsigned>(day)}};
    // Must come before the conversion to a day count, which needs a real date: 30 February stops
    // here. A leap second written as 60 is refused too.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const auto local = date::sys_days(ymd) + std::chrono::hours{hour} + std::chrono::minutes{minute} +
                       std::chrono::seconds{second} + Milliseconds{millis};
    // Local time is ahead of UTC east of it, so the offset is subtracted:
    // 2024-03-15T01:30:00+02:00 becomes 23:30 UTC on 14 March.
    return Instant{local - std::chrono::minutes{*offsetMinutes}};
}

std::string fullDateText(DayKey day) {
    char buffer[16];
    // Even the lowest key fits: its parts -214748, -36 and -48 with two hyphens take 15 characters
    // plus the terminator.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", day.year(), day.month(), day.day());
    return buffer;
}

std::string wallClockText(const LocalDateTime& local, char separator) {
    char buffer[48];
    // Milliseconds are cut off, not rounded, so 23:59:59.999 stays 23:59:59 and never needs a
    // carry into the next day.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d%c%02d:%02d:%02d", local.year, local.month, local.day,
                  separator, local.hour, local.minute, local.second);
    return buffer;
}

} // namespace harbinet
