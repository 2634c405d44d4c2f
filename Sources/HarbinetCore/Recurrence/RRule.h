// A recurrence rule: the subset of the iCalendar RRULE value (RFC 5545 section 3.3.10) that
// events repeat by, with its lenient reader and its fixed-order writer.
//
// Rules arrive as text from the editor, the holiday files and every connector, so the reader
// never fails on a malformed part: it drops the part and keeps the rest. Only a missing or
// unknown FREQ gives no rule. HOURLY and finer frequencies, BYHOUR, BYMINUTE, BYSECOND and
// BYWEEKNO are not understood and are ignored.
#pragma once

#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet {

class Calendar;

struct RRule {
    enum class Frequency { daily, weekly, monthly, yearly };

    // One BYDAY entry. Weekdays are numbered 1 = Sunday ... 7 = Saturday.
    struct WeekdayNum {
        int ordinal = 0; // 0: every such weekday of the period; n: the n-th; -n: n-th from the end
        int weekday = 2;

        WeekdayNum() = default;
        constexpr WeekdayNum(int weekday_, int ordinal_ = 0) : ordinal(ordinal_), weekday(weekday_) {}

        friend bool operator==(const WeekdayNum&, const WeekdayNum&) = default;
    };

    Frequency frequency = Frequency::daily;
    std::int64_t interval = 1;         // at least 1
    std::optional<std::int64_t> count; // at least 1
    std::optional<std::string> until;  // upper-cased, otherwise as written; not validated
    // The lists as read: each item once, in the order first written (see parse).
    std::vector<WeekdayNum> byDay;      // ordinals -53...53
    std::vector<int> byMonthDay;        // 1...31 or -31...-1
    std::vector<int> byMonth;           // 1...12
    std::vector<std::int64_t> bySetPos; // 1...366 or -366...-1
    std::vector<int> byYearDay;         // 1...366 or -366...-1
    int weekStart = 2;                  // WKST, 1...7

    friend bool operator==(const RRule&, const RRule&) = default;
};

namespace rrule {

// The RRULE day codes; weekday w has code dayCodes[w - 1].
inline constexpr std::array<std::string_view, 7> dayCodes{"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Every frequency in declaration order.
inline constexpr std::array<RRule::Frequency, 4> allFrequencies{
    RRule::Frequency::daily, RRule::Frequency::weekly, RRule::Frequency::monthly, RRule::Frequency::yearly};

// "DAILY", "WEEKLY", "MONTHLY" or "YEARLY".
std::string_view rawValue(RRule::Frequency frequency);
// The frequency whose raw value is exactly `raw`, or none.
std::optional<RRule::Frequency> frequencyFromRawValue(std::string_view raw);

// A rule of the given frequency with every other field at its default; an interval below 2
// is stored as 1.
RRule make(RRule::Frequency frequency, std::int64_t interval = 1);

// Reads RRULE text (with or without the "RRULE:" prefix, quotes or a following line).
// None when the text has no valid FREQ. List items outside their range, and repeats of an
// item already read, are dropped.
std::optional<RRule> parse(std::string_view text);

// The rule as RRULE text without the prefix, parts in a fixed order. Weekdays outside 1...7
// have no day code: such BYDAY entries are left out and such a week start is not written.
std::string text(const RRule& rule);

// One BYDAY item ("MO", "+2TH", "-1SU"), or none when it does not read.
std::optional<RRule::WeekdayNum> parseWeekdayNum(std::string_view item);

// The instant an UNTIL text names: its date digits at 23:59:59, or its time digits when it
// has them; in UTC when the text ends in "Z", else in `zone`. None for fewer than 8 digits.
std::optional<Instant> untilInstant(std::string_view until, const Calendar& zone);

// The last day the rule may produce as seen in `zone`, or none without a readable UNTIL.
std::optional<DayKey> untilDayKey(const RRule& rule, const Calendar& zone);

} // namespace rrule
} // namespace harbinet

template <> struct std::hash<harbinet::RRule::WeekdayNum> {
    std::size_t operator()(const harbinet::RRule::WeekdayNum& w) const noexcept {
        return std::hash<long long>{}(static_cast<long long>(w.ordinal) * 8 + w.weekday);
    }
};
