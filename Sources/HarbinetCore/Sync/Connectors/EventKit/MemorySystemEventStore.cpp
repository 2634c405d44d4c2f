// An in-process calendar store that tests drive: they set the access status and the calendars, add
// occurrences as the system would report them, make saves or removals fail, and read back what the
// connector wrote.
#include "Sync/Connectors/EventKit/MemorySystemEventStore.h"

#include <algorithm>
#include <stdexcept>

namespace harbinet {
namespace {

// Calls from tests and from the connector meet in one list of occurrences, guarded together with
// the settings and observers by a single mutex. The list stays ordered by start, which lets an
// item lookup return the first occurrence and lets an insertion search by halves. Writes find
// their target through item identifier and occurrence date, change the list under the lock, then
// release it before telling observers. A forced failure throws before anything changes, so neither
// the list nor the observers see a failed write.
constexpr const char* goneText = "The event no longer exists.";

// The original start places an occurrence in its series even after a move: one shifted from 9:00
// to 11:00 still counts as the 9:00 one. Without an occurrence date the current start stands in.
Instant occurrenceOf(const SystemEvent& event) {
    return event.occurrenceDate.value_or(event.start);
}

// True for any two occurrences of one repeating item, so it selects a series, not a single
// occurrence.
bool sameItem(const SystemEvent& a, const SystemEvent& b) {
    return a.calendarItemIdentifier == b.calendarItemIdentifier;
}

} // namespace

MemorySystemEventStore::MemorySystemEventStore(Calendar calendar) : calendar_(std::move(calendar)) {}

SystemEventStore::AuthorizationStatus MemorySystemEventStore::authorizationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// A failing request throws before the status is touched; a refusal replaces even full access given
// earlier.
bool MemorySystemEventStore::requestAccess() {
    std::lock_guard lock(mutex_);
    if (requestFailure_) {
        throw std::runtime_error(*requestFailure_);
    }
    status_ = grantRequests_ ? AuthorizationStatus::fullAccess : AuthorizationStatus::denied;
    return grantRequests_;
}

std::vector<SystemCalendar> MemorySystemEventStore::calendars() const {
    std::lock_guard lock(mutex_);
    return calendars_;
}

std::optional<std::string> MemorySystemEventStore::defaultCalendarIdentifier() const {
    std::lock_guard lock(mutex_);
    return defaultCalendar_;
}

// The range is half-open. For 10:00 to 12:00, an event from 9:00 to 10:00 and one starting at
// 12:00 are both left out, while one of no length at 10:00 is returned.
std::vector<SystemEvent>
MemorySystemEventStore::events(Instant from, Instant to,
                               const std::optional<std::vector<std::string>>& calendarIds) const {
    std::lock_guard lock(mutex_);
    // Recorded before filtering, so a query that finds nothing is still listed.
    queries_.emplace_back(from, to);
    std::vector<SystemEvent> found;
    for (const auto& occurrence : occurrences_) {
        // An event of no length still belongs to the range its start lies in.
        const bool overlaps = occurrence.start < to && (occurrence.end > from || occurrence.start >= from);
        // Without a list even events that have no calendar pass; with one they are dropped, and an
        // empty list matches nothing.
        const bool inCalendar =
            !calendarIds || (occurrence.calendarIdentifier &&
                             std::find(calendarIds->begin(), calendarIds->end(),
                                       *occurrence.calendarIdentifier) != calendarIds->end());
        if (overlaps && inCalendar) {
            found.push_back(occurrence);
        }
    }
    return found;
}

std::optional<SystemEvent>
MemorySystemEventStore::calendarItem(const std::string& calendarItemIdentifier) const {
    std::lock_guard lock(mutex_);
    // occurrences_ is kept in start order, so the first match is the item's first occurrence.
    for (const auto& occurrence : occurrences_) {
        if (occurrence.calendarItemIdentifier == calendarItemIdentifier) {
            return occurrence;
        }
    }
    return std::nullopt;
}

std::optional<SystemEvent> MemorySystemEventStore::event(const std::string& eventIdentifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& occurrence : occurrences_) {
        // An occurrence without an event identifier never matches, not even an empty string.
        if (occurrence.eventIdentifier == eventIdentifier) {
            return occurrence;
        }
    }
    return std::nullopt;
}

// The caller must hold the mutex and keep it while using the iterator, which an insertion, removal
// or sort makes stale.
std::vector<SystemEvent>::iterator MemorySystemEventStore::locate(const SystemEvent& event) {
    // An event without an occurrence date (one that does not repeat) is found by its item alone,
    // since its start may just have been changed.
    return std::find_if(occurrences_.begin(), occurrences_.end(), [&](const SystemEvent& stored) {
        return sameItem(stored, event) && stored.occurrenceDate == event.occurrenceDate;
    });
}

void MemorySystemEventStore::save(SystemEvent& event, Span span) {
    {
        std::lock_guard lock(mutex_);
        if (saveFailure_) {
            throw std::runtime_error(*saveFailure_);
        }
        // Work goes on in a copy, so the caller's event stays as it was if the save throws.
        SystemEvent stored = event;
        if (stored.allDay) {
            // The end passed in lies in the last day: 10 March 00:00 becomes 11 March 00:00, in
            // the store's own zone.
            stored.end = calendar_.addDays(calendar_.startOfDay(stored.end), 1);
        }
        stored.lastModified = currentInstant();
        // An empty item identifier marks a new event. The first one gets "item-1" and "event-1",
        // and its start becomes its occurrence date, so the copy handed back can be located again.
        if (stored.calendarItemIdentifier.empty()) {
            ++lastItem_;
            stored.calendarItemIdentifier = "item-" + std::to_string(lastItem_);
            stored.eventIdentifier = "event-" + std::to_string(lastItem_);
            stored.occurrenceDate = stored.occurrenceDate.value_or(stored.start);
            occurrences_.push_back(stored);
        } else {
            const auto it = locate(stored);
            if (it == occurrences_.end()) {
                throw std::runtime_error(goneText);
            }
            // Read before the overwrite, which may replace the start this value falls back on.
            const Instant from = occurrenceOf(*it);
            *it = stored;
            if (span == Span::futureEvents) {
                // The later occurrences take the new content; their own dates stay.
                for (auto& later : occurrences_) {
                    // Strictly later ones only: with occurrences on 1, 8 and 15 March, saving the
                    // 8th also updates the 15th and leaves the 1st alone.
                    if (sameItem(later, stored) && occurrenceOf(later) > from) {
                        later.title = stored.title;
                        later.notes = stored.notes;
                        later.location = stored.location;
                        later.alarms = stored.alarms;
                        later.availability = stored.availability;
                        later.lastModified = stored.lastModified;
                    }
                }
            }
        }
        // A save may append or move a start, so the order is restored here; equal starts keep
        // their relative order.
        std::stable_sort(occurrences_.begin(), occurrences_.end(),
                         [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
        event = stored;
    }
    notify();
}

void MemorySystemEventStore::remove(const SystemEvent& event, Span span) {
    {
        std::lock_guard lock(mutex_);
        if (removeFailure_) {
            throw std::runtime_error(*removeFailure_);
        }
        const auto it = locate(event);
        if (it == occurrences_.end()) {
            throw std::runtime_error(goneText);
        }
        // Copied out because the erasure below shifts elements under the iterator.
        const Instant from = occurrenceOf(*it);
        if (span == Span::thisEvent) {
            occurrences_.erase(it);
        } else {
            // The chosen occurrence goes too: from 8 March on, both the 8th and the 15th are
            // removed.
            std::erase_if(occurrences_, [&](const SystemEvent& stored) {
                return sameItem(stored, event) && occurrenceOf(stored) >= from;
            });
        }
    }
    notify();
}

SystemEventStore::ObserverId MemorySystemEventStore::addChangeObserver(ChangeObserver observer) {
    std::lock_guard lock(mutex_);
    observers_.emplace(++lastObserver_, std::move(observer));
    return lastObserver_;
}

// An unknown id is ignored. A notification already under way on another thread may still call the
// removed observer once.
void MemorySystemEventStore::removeChangeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

void MemorySystemEventStore::setAuthorizationStatus(AuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void MemorySystemEventStore::answerAccessRequests(bool granted) {
    std::lock_guard lock(mutex_);
    grantRequests_ = granted;
}

void MemorySystemEventStore::failAccessRequests(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    requestFailure_ = std::move(message);
}

void MemorySystemEventStore::addCalendar(SystemCalendar calendar) {
    {
        std::lock_guard lock(mutex_);
        calendars_.push_back(std::move(calendar));
    }
    notify();
}

void MemorySystemEventStore::setDefaultCalendar(std::optional<std::string> identifier) {
    std::lock_guard lock(mutex_);
    defaultCalendar_ = std::move(identifier);
}

void MemorySystemEventStore::add(SystemEvent occurrence) {
    {
        std::lock_guard lock(mutex_);
        // Goes in after occurrences with the same start, so ties stay in the order they were
        // added.
        const auto at = std::upper_bound(occurrences_.begin(), occurrences_.end(), occurrence.start,
                                         [](Instant start, const SystemEvent& e) { return start < e.start; });
        occurrences_.insert(at, std::move(occurrence));
    }
    notify();
}

void MemorySystemEventStore::failSaves(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    saveFailure_ = std::move(message);
}

void MemorySystemEventStore::failRemovals(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    removeFailure_ = std::move(message);
}

std::vector<SystemEvent> MemorySystemEventStore::occurrences() const {
    std::lock_guard lock(mutex_);
    return occurrences_;
}

std::vector<std::pair<Instant, Instant>> MemorySystemEventStore::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

// Must be called without the lock held, since the mutex is not recursive. Observers are copied
// first and called unlocked, so they may read the store or unregister themselves. An exception
// from one skips the rest and reaches the writer, although the change is already stored.
void MemorySystemEventStore::notify() {
    std::vector<ChangeObserver> observers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, observer] : observers_) {
            observers.push_back(observer);
        }
    }
    for (const auto& observer : observers) {
        observer();
    }
}

} // namespace harbinet
