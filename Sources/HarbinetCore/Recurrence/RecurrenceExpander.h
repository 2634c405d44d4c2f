// The occurrences of one event (its rule, exception dates and custom dates) that touch a
// window of time. Used by the instance index rebuild and by the holiday library.
//
// Days are walked as integer day numbers period by period (RFC 5545 section 3.3.10 expansion,
// with this system's reading of YEARLY rules: without BYMONTH, an ordinal BYDAY counts within
// the start's month). Each produced day is turned into an instant at the series' wall-clock
// time in the event's zone, so a 09:00 event stays at 09:00 across daylight-saving changes.
#pragma once

#include "Recurrence/RRule.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <optional>
#include <span>
#include <vector>

namespace harbinet::recurrenceExpander {

struct Occurrence {
    Instant start{};
    DayKey dayKey{}; // the occurrence's day in the zone used (UTC for all-day events)

    friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

// The occurrences, ordered by start, whose time span touches [windowStart, windowEnd).
//   rule:           none for an event that does not repeat by rule
//   start:          the series' first start; all-day events are stored at 12:00 UTC
//   durationSeconds: end minus start
//   zone:           the event's zone; all-day events are expanded in UTC whatever it is
//   exceptionDates: days removed from the series (they still use up a COUNT)
//   customDates:    days added to the series, regardless of the start, COUNT and UNTIL
std::vector<Occurrence> occurrences(const std::optional<RRule>& rule, Instant start, double durationSeconds, bool allDay,
                                    const Calendar& zone, std::span<const DayKey> exceptionDates,
                                    std::span<const DayKey> customDates, Instant windowStart, Instant windowEnd);

} // namespace harbinet::recurrenceExpander
