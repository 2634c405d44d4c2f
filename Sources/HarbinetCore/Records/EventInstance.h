// One row of the per-day instance index: one occurrence of an event, or one holiday.
#pragma once

#include "Util/Argb.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class Calendar;

struct EventInstance {
    std::int64_t id = 0;      // index row id
    std::int64_t eventId = 0; // the event's autoid; 0 for a holiday
    Instant start{};
    Instant end{};
    DayKey displayDay; // the first day shown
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

    // The last day the occurrence covers. All-day occurrences are stored at 12:00 UTC of their
    // first and last days, so their last day is taken in UTC whatever the calendar; a timed
    // occurrence ending exactly at midnight does not cover the next day.
    DayKey lastDay(const Calendar& calendar) const;

    friend bool operator==(const EventInstance&, const EventInstance&) = default;
};

// The order of a day's instances as the views show them: holidays, then all-day instances,
// then by start.
bool showsBefore(const EventInstance& a, const EventInstance& b);
// The same with ties broken by subject (byte order) and then row id, the order the index gives
// a day in.
bool indexOrderBefore(const EventInstance& a, const EventInstance& b);

} // namespace harbinet
