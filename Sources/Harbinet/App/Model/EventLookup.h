// The reads of stored events the lists and windows make outside the shown month: one event by
// id (a chip or an alarm opening its editor), the search and the soft-deleted events that
// Restore Deleted offers.
//
// Threads: the GUI thread. Errors: none; a read that fails gives nothing (the store's reads
// swallow database errors and return empty results).
#pragma once

#include "Records/CalendarEvent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class ModelServices;

class EventLookup final {
public:
    explicit EventLookup(ModelServices& state) : services_(state) {}

    std::optional<CalendarEvent> event(std::int64_t id) const;
    // Not-deleted events whose subject, note or location contains `text`, at most `limit` of
    // them; see CalendarStore::search for the matching and the order.
    std::vector<CalendarEvent> search(const std::string& text, int limit) const;
    // The soft-deleted events, as Restore Deleted lists them.
    std::vector<CalendarEvent> deletedEvents() const;

private:
    ModelServices& services_;
};

} // namespace harbinet
