// An in-process calendar store that tests drive: they set the access status and the calendars,
// add occurrences as the system would report them, make saves or removals fail, and read back
// what the connector wrote.
//
// Occurrences are kept as given; a repeating item is not expanded, so a test adds each
// occurrence it wants the store to report (same item identifiers, own occurrence dates). A new
// event is stored as its first occurrence, its rules kept as written. An occurrence is found
// again by its item identifier and occurrence date.
#pragma once

#include "Sync/Connectors/EventKit/SystemEventStore.h"
#include "Util/Calendar.h"

#include <map>
#include <mutex>
#include <utility>

namespace harbinet {

class MemorySystemEventStore final : public SystemEventStore {
public:
    // `calendar` is the zone whose midnights bound all-day events.
    explicit MemorySystemEventStore(Calendar calendar = Calendar::utc());

    AuthorizationStatus authorizationStatus() const override;
    bool requestAccess() override;
    std::vector<SystemCalendar> calendars() const override;
    std::optional<std::string> defaultCalendarIdentifier() const override;
    std::vector<SystemEvent>
    events(Instant from, Instant to,
           const std::optional<std::vector<std::string>>& calendarIds) const override;
    std::optional<SystemEvent> calendarItem(const std::string& calendarItemIdentifier) const override;
    std::optional<SystemEvent> event(const std::string& eventIdentifier) const override;
    void save(SystemEvent& event, Span span) override;
    void remove(const SystemEvent& event, Span span) override;
    ObserverId addChangeObserver(ChangeObserver observer) override;
    void removeChangeObserver(ObserverId id) override;

    // Test controls.
    void setAuthorizationStatus(AuthorizationStatus status);
    // How the next access requests are answered: granted gives full access, refused denies it.
    void answerAccessRequests(bool granted);
    // Access requests fail with this message (none: they are answered).
    void failAccessRequests(std::optional<std::string> message);
    void addCalendar(SystemCalendar calendar);
    void setDefaultCalendar(std::optional<std::string> identifier);
    // Adds one occurrence exactly as given and notifies the observers.
    void add(SystemEvent occurrence);
    // Saves and removals fail with this message (none: they succeed).
    void failSaves(std::optional<std::string> message);
    void failRemovals(std::optional<std::string> message);
    // Every stored occurrence, ordered by start.
    std::vector<SystemEvent> occurrences() const;
    // The ranges asked for by events(), in call order.
    std::vector<std::pair<Instant, Instant>> queries() const;

private:
    void notify();
    std::vector<SystemEvent>::iterator locate(const SystemEvent& event);

    const Calendar calendar_;
    mutable std::mutex mutex_;
    AuthorizationStatus status_ = AuthorizationStatus::fullAccess;
    bool grantRequests_ = true;
    std::optional<std::string> requestFailure_;
    std::vector<SystemCalendar> calendars_;
    std::optional<std::string> defaultCalendar_;
    std::vector<SystemEvent> occurrences_;
    std::optional<std::string> saveFailure_;
    std::optional<std::string> removeFailure_;
    mutable std::vector<std::pair<Instant, Instant>> queries_;
    std::map<ObserverId, ChangeObserver> observers_;
    ObserverId lastObserver_ = 0;
    std::uint64_t lastItem_ = 0;
};

} // namespace harbinet
