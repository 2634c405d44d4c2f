// How Act! activities map to and from stored events, and how the address a user types becomes
// the base of the Act! web API.
//
// Act! writes times either as ISO 8601 with "Z" or a numeric offset, or as local wall-clock
// time ("2025-03-04T09:30:00", possibly with a fraction after it) in the user's zone; this
// system writes them back as local wall-clock time. A timeless (all-day) activity runs from
// local midnight to local midnight and is stored from 12:00 UTC of its first day to 12:00 UTC
// of its last.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/EventFields.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::actMapping {

// The one calendar of an Act! source.
inline constexpr const char* calendarId = "activities";

// The API base for a typed address: blanks and line breaks trimmed, every final "/" removed,
// then a final "/authorize" and then a final "/authenticate" (any letter case) removed once
// each, and "/act.web.api" appended unless the address already contains it in any case.
std::string normalizedBase(std::string_view typed);
// Whether credentials may be sent to `base`: https with a host, or plain http to 127.0.0.1
// (a local test server) only.
bool isSecureBase(std::string_view base);

// An Act! time text: with "Z" or a "+hh:mm"/"-hh:mm" ending an absolute time, else its first
// 19 characters as "yyyy-MM-ddTHH:mm:ss" wall-clock time in `user`'s zone. None when the form
// it claims does not read; an empty text gives none.
std::optional<Instant> time(std::string_view text, const Calendar& user);
// "yyyy-MM-ddTHH:mm:ss" of `t` in `user`'s zone, without a designator.
std::string localText(Instant t, const Calendar& user);

// One activity as an event of the calendar "activities", or none without an id or a readable
// start. `now` is the creation time.
std::optional<CalendarEvent> event(const nlohmann::json& activity, const Calendar& user, Instant now);
// The activity record written for `event`: every field the mapping reads back, times as local
// wall-clock text, "leadMinutes" only for a timed event with an alarm.
nlohmann::json record(const CalendarEvent& event, const Calendar& user);

// The marker a record created from `event` carries in its "externalID" field, the field Act!
// keeps for the id a record has in another system: "harbinet:" and the event's create key.
std::string createMarker(const CalendarEvent& event);

// `current` (an activity as Act! holds it) with the members of `record` that carry `fields`
// put in its place, the rest as Act! has them: an edit of the subject leaves the HTML details.
nlohmann::json changedOnto(const nlohmann::json& current, const nlohmann::json& record,
                           const EventFields& fields);

} // namespace harbinet::actMapping
