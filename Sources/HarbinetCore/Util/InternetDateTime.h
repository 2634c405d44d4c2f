// Date-times as the services write them on the wire: RFC 3339 "full-date T full-time".
#pragma once

#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

// "yyyy-mm-ddThh:mm:ss", optional fraction (digits past the millisecond dropped), then "Z" or a
// "+hh:mm" / "-hh:mm" offset (the colon optional); none for anything else, a day that does not
// exist or a field out of range.
std::optional<Instant> parseInternetDateTime(std::string_view text);

// "yyyy-mm-dd", the RFC 3339 full-date.
std::string fullDateText(DayKey day);
// "yyyy-mm-ddThh:mm:ss", whole seconds, no offset: wall-clock time as the services read it (some
// join the date and time with a space: `separator`).
std::string wallClockText(const LocalDateTime& local, char separator = 'T');

} // namespace harbinet
