// The changed-fields filter of CRM updates.
#include "Sync/Connectors/CRM/CRMUpdate.h"

#include <algorithm>

namespace harbinet::CRM {

EventFields fieldSet(std::initializer_list<EventField> list) {
    EventFields set;
    for (const EventField field : list) {
        set.set(eventFields::bit(field));
    }
    return set;
}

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

nlohmann::json onlyChanged(const nlohmann::json& record, std::span<const FieldSource> sources,
                           const EventFields& changed) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& item : record.items()) {
        const std::string& name = item.key();
        const auto source = std::find_if(sources.begin(), sources.end(),
                                         [&](const FieldSource& s) { return s.name == name; });
        if (source != sources.end() && (source->fields & changed).any()) {
            out[name] = item.value();
        }
    }
    return out;
}

bool lengthChanged(const CalendarEvent& event, const std::optional<CalendarEvent>& base) {
    return !base || (event.end - event.start) != (base->end - base->start) || event.allDay != base->allDay;
}

} // namespace harbinet::CRM
