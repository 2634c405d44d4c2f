// One alarm that is due now, as the alarm views list it.
#pragma once

#include "Util/Instant.h"

#include <cstdint>
#include <string>

namespace harbinet {

struct DueAlarm {
    std::int64_t eventId = 0; // the event's autoid
    Instant instanceStart{};  // start of the occurrence
    Instant fire{};           // when the alarm fired (after snoozing: the snooze end)
    std::string subject;
    std::string location;
    friend bool operator==(const DueAlarm&, const DueAlarm&) = default;
};

} // namespace harbinet
