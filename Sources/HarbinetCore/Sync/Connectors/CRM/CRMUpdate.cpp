// The base and the changed fields of CRM updates.
#include "Sync/Connectors/CRM/CRMUpdate.h"

namespace harbinet::CRM {

std::optional<CalendarEvent> baseOf(const CalendarEvent& event, const CalendarConnector::Lookup& base) {
    if (!base || !event.autoid) {
        return std::nullopt;
    }
    return base(*event.autoid);
}

EventFields changedFields(const CalendarEvent& event, const CalendarConnector::Lookup& base) {
    const auto agreed = baseOf(event, base);
    return eventFields::toSend(event, agreed ? &*agreed : nullptr);
}

bool lengthChanged(const CalendarEvent& event, const std::optional<CalendarEvent>& base) {
    return !base || (event.end - event.start) != (base->end - base->start) || event.allDay != base->allDay;
}

} // namespace harbinet::CRM
