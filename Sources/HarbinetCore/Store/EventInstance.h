// One row of the per-day instance index: one occurrence of an event, or one holiday.
#pragma once

#include "Util/Argb.h"
#include "Util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

struct EventInstance {
    std::int64_t id = 0;          // index row id
    std::int64_t eventId = 0;     // the event's autoid; 0 for a holiday
    Instant start{};
    Instant end{};
    std::int32_t displayDay = 0;  // day key (yyyymmdd) of the first day shown
    bool isAllDay = false;
    std::string subject;
    std::string location;
    std::optional<Argb> colorInt; // resolved colour
    std::string emoji;
    std::vector<std::string> categories;
    bool isHoliday = false;
    bool isPrivate = false;
    bool completed = false;
    std::string sourceId;
    bool hasAlarm = false;
    bool isRecurring = false;
    std::string activityType;
    std::string contacts;

    friend bool operator==(const EventInstance&, const EventInstance&) = default;
};

} // namespace harbinet
