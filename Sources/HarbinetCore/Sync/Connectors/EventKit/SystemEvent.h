// One event of the operating system's calendar store. A repeating item is read as one
// SystemEvent per occurrence: all occurrences share the item's calendarItemIdentifier and
// eventIdentifier, and each has its own occurrenceDate.
#pragma once

#include "Sync/Connectors/EventKit/SystemRecurrenceRule.h"
#include "Util/Instant.h"

#include <optional>
#include <string>
#include <vector>

namespace harbinet {

struct SystemEvent {
    enum class Availability { notSupported, busy, free, tentative, unavailable };

    struct Alarm {
        // Seconds from the start (an all-day event: from the start of its first day); negative
        // before it.
        double relativeOffset = 0;

        friend bool operator==(const Alarm&, const Alarm&) = default;
    };

    // Both identifiers are empty on an event not yet saved; the store assigns them.
    std::optional<std::string> eventIdentifier;
    std::string calendarItemIdentifier;
    std::optional<std::string> calendarIdentifier; // none when the event has no calendar
    std::optional<std::string> title;
    std::optional<std::string> notes;
    std::optional<std::string> location;
    bool allDay = false;
    // An all-day event is saved with the local midnights of its first and last day; the store
    // reads it back with the end of its last day as its end.
    Instant start{};
    Instant end{};
    std::optional<Instant> occurrenceDate; // the occurrence's original start
    std::optional<std::string> timeZone;   // IANA identifier; none for a floating event
    std::vector<Alarm> alarms;
    std::vector<SystemRecurrenceRule> recurrenceRules;
    Availability availability = Availability::busy;
    std::optional<Instant> lastModified;

    friend bool operator==(const SystemEvent&, const SystemEvent&) = default;
};

} // namespace harbinet
