// A calendar day as the integer yyyymmdd.
#include "Util/DayKey.h"

#include "Util/Calendar.h"

#include <charconv>
#include <cstdio>

namespace harbinet {

DayKey DayKey::from(Instant t, const Calendar& calendar) {
    const auto fields = calendar.split(t);
    return from(fields.year, fields.month, fields.day);
}

// Clamped like Calendar::split, so a count near the 64-bit limits gives no wrapped year.
DayKey DayKey::utc(Instant t) {
    return fromDays(date::floor<date::days>(clampToSupported(t)));
}

DayKey DayKey::fromDays(date::sys_days days) {
    const date::year_month_day ymd{days};
    return from(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day())));
}

int DayKey::daysBetween(DayKey a, DayKey b) {
    return static_cast<int>((b.days() - a.days()).count());
}

std::optional<DayKey> DayKey::parse(std::string_view text) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t';
    }; // vertical tab and form feed break lines
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.size() < 8) {
        return std::nullopt;
    }
    const auto digits = text.substr(0, 8);
    std::int32_t value = 0;
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (*first == '+') { // a leading sign reads as a number, as an integer parse would take it
        ++first;
        if (*first == '-') { // but only one sign
            return std::nullopt;
        }
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last) {
        return std::nullopt;
    }
    return DayKey{value};
}

date::sys_days DayKey::days() const {
    // Howard Hinnant's days_from_civil on plain integers (date::year is 16 bits wide, a key's
    // year is not). Lenient like year/month/1 plus (day - 1): a day past the month's end runs
    // into the next month, month 13 into the next year. Keys span years of about +-214748, so
    // every intermediate fits comfortably in 64 bits.
    std::int64_t y = year() + (month() - 1) / 12;
    std::int64_t m = (month() - 1) % 12 + 1;
    if (m < 1) {
        m += 12;
        y -= 1;
    }
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;                           // [0, 399]
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5; // [0, 365]
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;   // [0, 146096]
    const std::int64_t firstOfMonth = era * 146097 + doe - 719468;    // days since 1970-01-01
    return date::sys_days{date::days{static_cast<int>(firstOfMonth + day() - 1)}};
}

Instant DayKey::noonUTC() const {
    return std::chrono::time_point_cast<Milliseconds>(days() + std::chrono::hours{12});
}

Instant DayKey::startIn(const Calendar& calendar) const {
    return calendar.compose(LocalDateTime{year(), month(), day(), 0, 0, 0, 0});
}

int DayKey::weekday() const {
    return static_cast<int>(date::weekday{days()}.c_encoding()) + 1;
}

std::string DayKey::text() const {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08d", static_cast<int>(value));
    return buffer;
}

} // namespace harbinet
