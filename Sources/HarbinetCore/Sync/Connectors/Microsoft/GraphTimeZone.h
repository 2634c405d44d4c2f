// The name Microsoft Graph is given for a zone in an event's start and end and in a series'
// recurrenceTimeZone.
//
// Graph's dateTimeTimeZone reference takes the Windows zone names and, beside them, a fixed
// list of IANA names (one per Windows zone, "America/New_York", "Europe/Berlin", ...). A zone
// on that list goes by its own name. Any other IANA zone goes by the listed zone whose offsets
// from UTC are the same as its own at every quarter of a day for two years from the event's
// start ("America/Toronto" as "America/New_York"), so Graph moves the event's local time across
// daylight-saving changes exactly as the zone does. A zone that matches none has no name here;
// the caller then sends its times in UTC.
//
// Threads: pure functions over the zone database; callable from any thread.
#pragma once

#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace harbinet::graphTimeZone {

// The IANA names of Graph's dateTimeTimeZone reference, "UTC" first.
std::span<const std::string_view> acceptedNames();

// The name Graph takes for `zone` around `start`, or none.
std::optional<std::string> name(const Calendar& zone, Instant start);

// The zone a name Graph gives stands for ("originalStartTimeZone", which holds the zone the
// event was made in): an IANA name as it is, a Windows name ("Pacific Standard Time") through
// CLDR's windowsZones table (ICU), for the world as a whole. None for an empty name, a custom
// zone of desktop Outlook ("tzone://Microsoft/Custom") or any name neither knows.
std::optional<Calendar> zone(std::string_view graphName);

} // namespace harbinet::graphTimeZone
