// One row of the per-day instance index: one occurrence of an event, or one holiday.
#include "Records/EventInstance.h"

#include "Util/Calendar.h"

#include <string_view>
#include <tuple>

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

bool showsBefore(const EventInstance& a, const EventInstance& b) {
    return std::tuple(!a.isHoliday, !a.isAllDay, a.start) < std::tuple(!b.isHoliday, !b.isAllDay, b.start);
}

bool indexOrderBefore(const EventInstance& a, const EventInstance& b) {
    return std::tuple(!a.isHoliday, !a.isAllDay, a.start, std::string_view(a.subject), a.id) <
           std::tuple(!b.isHoliday, !b.isAllDay, b.start, std::string_view(b.subject), b.id);
}

} // namespace harbinet
