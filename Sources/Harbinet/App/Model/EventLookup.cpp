// Reads of stored events by id, by text and among the deleted; see EventLookup.h.
#include "App/Model/EventLookup.h"

#include "App/Model/ModelServices.h"
#include "Store/CalendarStore.h"

namespace harbinet {

std::optional<CalendarEvent> EventLookup::event(std::int64_t id) const {
    return services_.store().event(id);
}

std::vector<CalendarEvent> EventLookup::search(const std::string& text, int limit) const {
    return services_.store().search(text, limit);
}

std::vector<CalendarEvent> EventLookup::deletedEvents() const {
    return services_.store().deletedEvents();
}

} // namespace harbinet
