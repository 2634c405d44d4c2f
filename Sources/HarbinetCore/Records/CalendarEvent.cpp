// One stored event: a one-off event, the master row of a repeating series, or a detached
// occurrence of a series.
#include "Records/CalendarEvent.h"

#include <utility>

namespace harbinet {

CalendarEvent::CalendarEvent(std::string subject_, Instant start_, Instant end_, bool allDay_)
    : subject(std::move(subject_)), allDay(allDay_), start(start_), end(end_), modifiedPC(currentInstant()),
      createDate(currentInstant()) {}

const std::string& CalendarEvent::primaryCategory() const {
    static const std::string none;
    return categories.empty() ? none : categories.front();
}

double CalendarEvent::duration() const {
    const auto ms = millisSinceEpoch(end) - millisSinceEpoch(start);
    return ms > 0 ? static_cast<double>(ms) / 1000.0 : 0.0;
}

} // namespace harbinet
