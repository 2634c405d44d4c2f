// What the Graph push sends: the event body of one stored event and the translation of its
// recurrence rule into Graph's patterned recurrence.
//
// A patterned recurrence is much narrower than a rule: one pattern type, one day of the month
// (always the start's), one position in the month, one month. `repeatFits` tells whether a rule
// comes through unchanged; the push refuses an event whose rule does not, rather than create a
// different series in the account. `patternedRecurrence` itself translates any rule, reading
// what a pattern can hold and dropping the rest.
//
// A timed event goes out in its own zone (the zone its rule expands in, else its own, else the
// user's), as wall-clock time under the name Graph takes for that zone (GraphTimeZone), and a
// series with that zone as its recurrenceTimeZone: Graph expands a series in that zone, so its
// occurrences keep their local time across daylight-saving changes. The days a pattern or
// range needs (the start's date, weekday, day of month and month) are taken in the same zone,
// so the range's startDate is the start's date as Graph requires. All-day events go out in
// UTC, midnight of their first day to midnight after their last, as they are stored. A zone
// Graph has no name for sends the event in UTC.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/EventFields.h"
#include "Recurrence/RRule.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace harbinet::graphEventBody {

// Index + 1 = weekday number (1 = Sunday ... 7 = Saturday).
inline constexpr std::array<std::string_view, 7> weekdayNames{"sunday",   "monday", "tuesday", "wednesday",
                                                              "thursday", "friday", "saturday"};

// The zone an event's times go out in, and its name for Graph.
struct SendZone {
    Calendar calendar;
    std::string name;
};
// `user` is the zone of an event that names none.
SendZone sendZone(const CalendarEvent& event, const Calendar& user);

// The event body. Always: subject, body (text), location, categories, isReminderOn, showAs and
// sensitivity, plus reminderMinutesBeforeStart when the event has an alarm. With `includeTimes`
// also isAllDay, start and end, and the recurrence when the event's rule reads.
nlohmann::json body(const CalendarEvent& event, bool includeTimes, const Calendar& user);

// The properties of `body` that carry `fields`, for a PATCH of an event Graph holds: Graph
// changes only the properties a PATCH supplies, so what the user did not change (the start and
// end in the zone the event was made in, say) stays as it is.
nlohmann::json changedPart(const nlohmann::json& body, const EventFields& fields);

// The patterned recurrence ({"pattern": …, "range": …}) of `rule` for a series starting at
// `start`, its days taken in `zone` (in UTC for an all-day series); the body adds the range's
// recurrenceTimeZone.
nlohmann::json patternedRecurrence(const RRule& rule, Instant start, bool allDay, const Calendar& zone);

// Whether the event's repetition can be stored as a patterned recurrence without changing which
// days it falls on: true for an event without a rule (or with one that does not read) and no
// custom dates; false for custom dates and for rules with a BYMONTHDAY other than the start's
// day, BYSETPOS, BYYEARDAY, several months, BYMONTH outside a yearly rule, BYDAY in a daily rule,
// or a monthly or yearly BYDAY that is not a single weekday at the first to fourth or last
// position (a yearly one also needs its month).
bool repeatFits(const CalendarEvent& event, const Calendar& user);

} // namespace harbinet::graphEventBody
