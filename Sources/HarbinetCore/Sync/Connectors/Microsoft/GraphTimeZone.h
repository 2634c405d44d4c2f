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

} // namespace harbinet::graphTimeZone
