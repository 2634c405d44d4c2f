// How Microsoft Graph expands a series it is sent, as its reference documents it, for the
// tests that compare it with the local rule's occurrences.
//
// patternedRecurrence: the pattern (daily, weekly, absolute/relative monthly and yearly, with
// interval, daysOfWeek, firstDayOfWeek, index, dayOfMonth, month) picks dates from the range's
// startDate on; the range ends never, at endDate (inclusive) or after numberOfOccurrences.
// startDate and endDate are dates in recurrenceTimeZone, the start's zone when it is missing.
// Every occurrence starts at the series start's wall-clock time in the start's zone (so it
// moves with daylight-saving changes there). Graph refuses a series whose startDate is not the
// date of its start, and a zone name it does not know (Windows names and the IANA names of its
// dateTimeTimeZone list; here the IANA list and "UTC").
#pragma once

#include "Util/Instant.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace harbinet::test::graphSeries {

struct Expansion {
    std::vector<Instant> starts; // the occurrences' starts in [from, to), in order
    std::string refusal;         // why Graph refuses the event; empty when it takes it
};

// The occurrences of the event body `event` (with "start" and "recurrence") in [from, to).
Expansion expand(const nlohmann::json& event, Instant from, Instant to);

} // namespace harbinet::test::graphSeries
