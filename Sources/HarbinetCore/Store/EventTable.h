// The store's events (table `calendar`): saving, reading, deleting, restoring, purging and
// searching them.
//
// Every read selects the columns of `eventColumns` and takes them by position; every write
// binds the values that table gives. The writes of the user's (`save`, `saveAll`, `softDelete`,
// `restore`) may bring the instance index up to date in their own transaction (IndexFollow): for
// that EventTable stands on IndexUpdates. The other writes leave the index to the next rebuild.
// Errors as for every part of the store: reads give none, an empty list or 0, writes throw.
#pragma once

#include "Records/CalendarEvent.h"
#include "Store/IndexUpdates.h"
#include "Store/SQLValue.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class EventTable : public IndexUpdates {
public:
    // Inserts an event without an id (or with an id below 1) and returns it with its new id;
    // otherwise updates the row of that id (no row: nothing changes, no error). The fields
    // are written as given: `modifiedPC`, `dirty` and `deleted` are the caller's to set.
    CalendarEvent save(CalendarEvent event, IndexFollow* follow = nullptr);
    // Saves every event in one transaction; on any failure none is saved.
    std::vector<CalendarEvent> saveAll(std::vector<CalendarEvent> events, IndexFollow* follow = nullptr);

    std::optional<CalendarEvent> event(std::int64_t id);
    std::optional<CalendarEvent> event(const std::string& sourceId, const std::string& externalId);
    std::vector<CalendarEvent> events(const std::string& sourceId, bool includeDeleted = false);
    // Rows with unpushed changes, soft-deleted ones included.
    std::vector<CalendarEvent> dirtyEvents(const std::string& sourceId);
    // The detached occurrences of a series master, soft-deleted ones included.
    std::vector<CalendarEvent> exceptions(std::int64_t masterId);

    // Marks the event and its detached occurrences deleted and dirty, stamped now.
    void softDelete(std::int64_t id, IndexFollow* follow = nullptr);
    // Soft-deleted masters and one-off events, most recently deleted first, at most 500.
    std::vector<CalendarEvent> deletedEvents();
    // Undoes `softDelete` (marking the rows dirty); rows of other sources than "local" lose
    // their `externalId`, so the next push creates them again.
    void restore(std::int64_t id, IndexFollow* follow = nullptr);
    // Removes each event with its detached occurrences for good, in one transaction.
    void purge(const std::vector<std::int64_t>& ids);
    // Without a calendar id: every row of the source. With one: that calendar's rows that
    // have no unpushed change, but for the users' versions a sync kept among the deleted events
    // (soft-deleted rows without an external id).
    void removeAll(const std::string& sourceId,
                   const std::optional<std::string>& calendarRemoteId = std::nullopt);
    // Removes local one-off events (no rule, not detached) that ended before now moved back
    // `months` calendar months in the display zone `zone`, deleted or not; an event with a
    // custom date on or after the cut-off is kept. Returns the number of rows removed.
    std::int64_t purgeOlder(int months, const Calendar& zone);
    // Not-deleted events whose subject, note or location contains `text` ('%' removed, '_'
    // matches any one character, ASCII letters without regard to case): of those, the `limit`
    // whose start is nearest to now, listed latest start first; a negative limit means no limit.
    std::vector<CalendarEvent> search(const std::string& text, int limit);
    // Open, non-repeating, not-deleted calls (activity type beginning with "Call") starting
    // in [since, before), earliest first.
    std::vector<CalendarEvent> openCalls(Instant before, Instant since);
    // Rows that are not soft-deleted, detached occurrences included.
    std::int64_t eventCount();

    // The event of one result row; absent or unreadable columns take the documented defaults.
    static CalendarEvent eventFromRow(const SQLRow& row);

protected:
    EventTable() = default;
    ~EventTable() = default;

private:
    CalendarEvent saveLocked(CalendarEvent event);
};

} // namespace harbinet
