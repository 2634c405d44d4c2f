// One row of the per-day instance index: one occurrence of an event, or one holiday.
#include "Store/EventInstance.h"

#include "Util/Calendar.h"

namespace harbinet {

DayKey EventInstance::lastDay(const Calendar& calendar) const {
    if (isAllDay) {
        return DayKey::utc(end);
    }
    if (end > start) {
        return DayKey::from(end - std::chrono::seconds{1}, calendar);
    }
    return DayKey::from(start, calendar);
}

} // namespace harbinet
