// The occurrences of one event (its rule, exception dates and custom dates) that touch a
// window of time. Used by the instance index rebuild and by the holiday library.
//
// Days are walked as integer day numbers period by period (RFC 5545 section 3.3.10 expansion,
// with this system's reading of YEARLY rules: without BYMONTH, an ordinal BYDAY counts within
// the start's month). Each produced day is turned into an instant at the series' wall-clock
// time in the event's zone, so a 09:00 event stays at 09:00 across daylight-saving changes.
//
// Rules and dates come from other people's calendars, so every expansion is bounded twice: by
// a work budget and by the number of occurrences it may return (see Limits).
#pragma once

#include "Recurrence/RRule.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace harbinet::recurrenceExpander {

struct Occurrence {
    Instant start{};
    DayKey dayKey{}; // the occurrence's day in the zone used (UTC for all-day events)

    friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

// What one expansion may cost and return.
struct Limits {
    // The most occurrences returned; when more touch the window, the earliest are kept.
    std::size_t maxOccurrences = std::numeric_limits<std::size_t>::max();
    // Work units one expansion may spend: one per period walked, one per candidate day, one
    // per BYSETPOS entry applied to a period, one per custom date. Every expansion is bounded
    // by it. Walks end at the window's end, so an ordinary rule spends a few thousand; the most
    // an ordinary rule needs is about 80,000 (a daily rule with BYDAY and COUNT started in 1900,
    // which is walked day by day from its start), and ten thousand hostile rows spend at most
    // a billion between them.
    std::int64_t workBudget = 100000;
};

// The occurrences with what was left out.
struct Expansion {
    std::vector<Occurrence> occurrences; // ordered by start
    bool truncated = false;              // more occurrences touched the window than `maxOccurrences`
    bool budgetSpent = false;            // the walk ended on the work budget; later occurrences are missing
};

// The occurrences, ordered by start, whose time span touches [windowStart, windowEnd).
//   rule:           none for an event that does not repeat by rule
//   start:          the series' first start; all-day events are stored at 12:00 UTC
//   durationSeconds: end minus start
//   zone:           the event's zone; all-day events are expanded in UTC whatever it is
//   exceptionDates: days removed from the series (they still use up a COUNT)
//   customDates:    days added to the series, regardless of the start, COUNT and UNTIL
// A start outside years 1...9999 gives no occurrence; the window is clamped to those years.
Expansion expand(const std::optional<RRule>& rule, Instant start, double durationSeconds, bool allDay,
                 const Calendar& zone, std::span<const DayKey> exceptionDates,
                 std::span<const DayKey> customDates, Instant windowStart, Instant windowEnd,
                 const Limits& limits);

// `expand` with the default limits, without the report.
std::vector<Occurrence> occurrences(const std::optional<RRule>& rule, Instant start, double durationSeconds,
                                    bool allDay, const Calendar& zone, std::span<const DayKey> exceptionDates,
                                    std::span<const DayKey> customDates, Instant windowStart,
                                    Instant windowEnd);

} // namespace harbinet::recurrenceExpander
