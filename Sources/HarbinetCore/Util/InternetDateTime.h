// Date-times as the services write them on the wire: RFC 3339 "full-date T full-time". The one
// reader of them for every connector, so no two services' texts read by different rules.
#pragma once

#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

// "yyyy-mm-ddThh:mm:ss", optional fraction (at least one digit; digits past the millisecond
// dropped), then "Z" or a "+hh:mm" / "-hh:mm" offset (RFC 3339 section 5.6: upper-case "T" and
// "Z", the offset's colon required); none for anything else, for text without a designator
// (whose instant would depend on the user's zone), a day that does not exist or a field out
// of range.
std::optional<Instant> parseInternetDateTime(std::string_view text);

// "yyyy-mm-dd", the RFC 3339 full-date.
std::string fullDateText(DayKey day);
// "yyyy-mm-ddThh:mm:ss", whole seconds, no offset: wall-clock time as the services read it (some
// join the date and time with a space: `separator`).
std::string wallClockText(const LocalDateTime& local, char separator = 'T');

} // namespace harbinet
