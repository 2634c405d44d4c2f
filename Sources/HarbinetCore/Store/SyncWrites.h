// The store's guarded writes for the sync engine, and the reads a sync plans them with.
//
// A sync reads rows, waits on a server, then writes what it learned, while the user may save,
// delete or restore the same rows, or remove the source, in between. These writes re-check
// under the store's mutex, inside their own transaction, that what the sync read still holds:
// an existing row is written only while its local-change stamp `modifiedPC` still equals the
// stamp the sync read, and rows are inserted only while their source exists. None of them
// touches the instance index. The implementation says more (SyncWrites.cpp).
#pragma once

#include "Records/CalendarEvent.h"
#include "Store/StoreCore.h"
#include "Util/Instant.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace harbinet {

class SyncWrites : protected virtual StoreCore {
public:
    // Saves the events in one transaction: an event without an id is inserted; one with an id
    // is written only while the stored row's `modifiedPC` equals the event's own `modifiedPC`
    // (else it is skipped). Returns false, writing nothing, when the source row `sourceId`
    // does not exist. Throws like `saveAll`.
    //
    // Every clean row written that has an external id becomes its own base (the copy both sides
    // agree on, see `syncBases`); a dirty row written takes as base its entry of `agreed` (by
    // row id), when it has one, and keeps its base otherwise.
    bool saveAllUnlessEdited(const std::vector<CalendarEvent>& events, const std::string& sourceId,
                             const std::vector<CalendarEvent>& agreed = {});
    // Purges each row (with its detached occurrences) only while its `modifiedPC` still equals
    // the given stamp; one transaction. Throws like `purge`.
    void purgeUnlessEdited(const std::vector<std::pair<std::int64_t, Instant>>& rows);
    // Records one pushed event: sets its external id and etag where given, and clears its dirty
    // flag only while its `modifiedPC` still equals `pushedStamp`. Nothing else of the row
    // changes. With `pushed` (the copy that was sent, with the row's id), that copy, with the
    // new external id and etag, becomes the row's base whatever the row holds now: it is what
    // the service holds. False when there is no such row.
    bool recordPush(std::int64_t id, const std::optional<std::string>& externalId,
                    const std::optional<std::string>& etag, Instant pushedStamp,
                    const CalendarEvent* pushed = nullptr);
    // The base of each of the rows that has one: the copy of the event both sides last agreed
    // on (as the last pull stored it, or as the last push sent it), kept in a table of its own
    // (`sync_base`, made by the first sync write that keeps one) and removed with its row. A
    // merge compares both sides against it field by field, and a push sends only what changed
    // since. Empty on a database error, or before any base was kept.
    std::unordered_map<std::int64_t, CalendarEvent> syncBases(const std::vector<std::int64_t>& ids);
    // The creates sent for rows the service has not named yet, kept in a table of their own
    // (`create_sent`, made by the first note, a row's note removed with the row): a create
    // whose answer was lost may have made the event at the service all the same, and the next
    // push looks for that copy, made no earlier than the note's time, before creating again.
    // `noteCreatesSent` notes `at` for each of the rows, keeping a time already noted (the
    // first try is the earliest a copy can have been made); `createsSent` gives the noted times
    // (empty on a database error); `forgetCreatesSent` drops the notes of rows answered.
    void noteCreatesSent(const std::vector<std::int64_t>& ids, Instant at);
    std::unordered_map<std::int64_t, Instant> createsSent(const std::vector<std::int64_t>& ids);
    void forgetCreatesSent(const std::vector<std::int64_t>& ids);
    // Appends `dayKey` to the row's exception dates unless they hold it; nothing else of the
    // row changes. True when it was added.
    bool addExceptionDate(std::int64_t id, const std::string& dayKey);
    // For each of the external ids that the source's rows hold, the row `event(sourceId, id)`
    // gives (soft-deleted ones included), all read in one read transaction. Ids without a row
    // are absent. Unlike other reads it throws the SQLiteError of a failing read: a merge that
    // took every row for missing would insert the whole pull a second time.
    std::unordered_map<std::string, CalendarEvent>
    eventsByExternalId(const std::string& sourceId, const std::vector<std::string>& externalIds);
    // Of every row of a source, soft-deleted ones included, what a complete pull needs to find
    // the rows the source no longer holds. Empty on a database error.
    struct SyncedRow {
        std::int64_t autoid = 0;
        std::optional<std::string> externalId;
        Instant modifiedPC{};
        bool dirty = false;
    };
    std::vector<SyncedRow> syncedRows(const std::string& sourceId);
    // The category names of the source's rows that are not soft-deleted, each name once, in
    // the order `events(sourceId)` first lists them. Empty on a database error.
    std::vector<std::string> categoryNames(const std::string& sourceId);
    // The end of a sync: writes only the source's sync state, last-sync time (none keeps the
    // stored one) and last error. False, writing nothing, when the source does not exist.
    bool saveSyncStatus(const std::string& sourceId, const std::map<std::string, std::string>& syncState,
                        std::optional<Instant> lastSync, const std::optional<std::string>& lastError);

protected:
    SyncWrites() = default;
    ~SyncWrites() = default;

private:
    // Makes the base table and the trigger that removes a base with its row, once per store.
    void ensureSyncBaseLocked();
    bool syncBaseReady_ = false; // guarded by mutex_
};

} // namespace harbinet
