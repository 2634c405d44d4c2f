// The operating system's calendar store, as the Apple Calendar connector uses it: access,
// calendars, the occurrences in a date range, one item by identifier, saving and removing with
// a span, and a change notification.
//
// Linux has no such store: the application is given UnavailableSystemEventStore, which reports
// access denied. MemorySystemEventStore is the in-process store the tests drive.
//
// Every operation blocks and is safe to call from any thread.
#pragma once

#include "Sync/Connectors/EventKit/SystemCalendar.h"
#include "Sync/Connectors/EventKit/SystemEvent.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class SystemEventStore {
public:
    // The store's authorization status for events, with the platform's raw values.
    enum class AuthorizationStatus {
        notDetermined = 0,
        restricted = 1,
        denied = 2,
        fullAccess = 3,
        writeOnly = 4
    };
    // How far a save or removal of one occurrence reaches.
    enum class Span { thisEvent, futureEvents };
    using ChangeObserver = std::function<void()>;
    using ObserverId = std::uint64_t;

    virtual ~SystemEventStore() = default;
    SystemEventStore(const SystemEventStore&) = delete;
    SystemEventStore& operator=(const SystemEventStore&) = delete;

    virtual AuthorizationStatus authorizationStatus() const = 0;
    // Asks the user for full access to events and waits for the answer; throws
    // std::runtime_error with the system's message when the request itself fails.
    virtual bool requestAccess() = 0;

    // The calendars of events, in the store's order.
    virtual std::vector<SystemCalendar> calendars() const = 0;
    // The identifier of the calendar new events go to, or none.
    virtual std::optional<std::string> defaultCalendarIdentifier() const = 0;

    // Every occurrence that overlaps [from, to), of the given calendars (none: of all calendars).
    virtual std::vector<SystemEvent>
    events(Instant from, Instant to, const std::optional<std::vector<std::string>>& calendarIds) const = 0;
    // The item (its first occurrence) with that calendar item identifier, or none.
    virtual std::optional<SystemEvent> calendarItem(const std::string& calendarItemIdentifier) const = 0;
    // The item (its first occurrence) with that event identifier, or none.
    virtual std::optional<SystemEvent> event(const std::string& eventIdentifier) const = 0;

    // Saves and commits at once. A new event (no calendar item identifier) is created and gets
    // its identifiers and occurrence date written back into `event`. Throws std::runtime_error
    // with the system's message when refused.
    virtual void save(SystemEvent& event, Span span) = 0;
    // Removes and commits at once; throws std::runtime_error when refused.
    virtual void remove(const SystemEvent& event, Span span) = 0;

    // `observer` is called, on a thread of the store's choosing, whenever the store changed.
    virtual ObserverId addChangeObserver(ChangeObserver observer) = 0;
    virtual void removeChangeObserver(ObserverId id) = 0;

protected:
    SystemEventStore() = default;
};

} // namespace harbinet
