// The only gateway to the calendar database.
//
// One store exists per process. It opens (and creates) the file, brings its schema to the
// current version, and then serves every operation on events, categories, sources, source
// calendars and alarm states. Every public operation takes the store's one mutex for its
// whole duration, so statements of different callers never interleave and each transaction
// runs with nothing else between its BEGIN and COMMIT. A public operation must never be
// called while that mutex is held (from inside another operation).
//
// The reads the calendar views make while they draw (the index rows of the visible days, the
// upcoming rows, the open calls) go through a second, read-only connection with a mutex of its
// own. The database runs with write-ahead logging, so that connection reads the last committed
// state while a rebuild or a sync writes: the views show the index of the last rebuild until
// the next one commits, and never wait for it. A database that cannot have such a reader
// (in memory, or not in write-ahead mode) serves those reads on the one connection.
//
// A damaged file is never written: before the first change of a run the store checks the file
// (SQLite's quick_check, which reads every page), on a connection of its own. The check costs
// time in proportion to the file, so it is not part of opening a file that opening does not
// change: the application runs it after its first paint (`checkIntegrity`), and any write that
// comes first waits for it. A file opening must change (switched to write-ahead logging, or
// migrated) is checked while it opens.
//
// A file nobody may write is opened read-only without a lock and without -wal or -shm files
// beside it (unless a -wal file there holds changes, which only such a read honours). Its
// instance index is rebuilt into TEMP tables of the store's connection, which shadow the
// file's own: the views show the file's current events, and the file is never touched.
//
// Errors: reads swallow database errors and return none, an empty list or 0; writes throw
// the SQLiteError of the failing statement, after rolling back their transaction.
//
// The implementation is split by table: CalendarStore.cpp (opening, shared helpers),
// CalendarStoreEvents.cpp (the calendar table), CalendarStoreSources.cpp (categories,
// sources, source calendars, alarm states).
#pragma once

#include "Records/AlarmRecord.h"
#include "Records/CalendarEvent.h"
#include "Records/Category.h"
#include "Records/DayCount.h"
#include "Records/Source.h"
#include "Records/SourceCalendar.h"
#include "Store/SQLiteDB.h"
#include "Store/SQLiteError.h"
#include "Util/Instant.h"
// Instance index
#include "Holidays/HolidayInstance.h"
#include "Instances/InstanceBuilder.h"
#include "Instances/InstanceLimits.h"
#include "Instances/InstanceWindow.h"
#include "Records/EventInstance.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace harbinet {

class CalendarStore final {
public:
    // ---- Opening -------------------------------------------------------------------------

    // $XDG_DATA_HOME/Harbinet/harbinet.db, or ~/.local/share/Harbinet/harbinet.db when
    // XDG_DATA_HOME is unset, empty or relative. The folder is created (mode 0700) with any
    // missing parents; a failure to create it is ignored here.
    static std::filesystem::path defaultPath();

    // The database the application opens: the value of HBT_DB_PATH when the environment
    // holds that variable, otherwise `defaultPath()`.
    static std::filesystem::path configuredPath();

    // Creates the parent folder (mode 0700, with missing parents), creates the file with mode
    // 0600 when it does not exist, opens it and migrates it. Throws
    // std::filesystem::filesystem_error when the folder cannot be made (nothing is opened),
    // or the SQLiteError of the open or the migration (the connection is closed again): of
    // kind `newerSchema` for a newer build's file, which is not written to, of kind
    // `readOnly` for a read-only file that would need migrating, and of kind `damaged` for a
    // file that opening would change and that fails the integrity check (left as it was).
    explicit CalendarStore(std::filesystem::path url);
    ~CalendarStore();
    CalendarStore(const CalendarStore&) = delete;
    CalendarStore& operator=(const CalendarStore&) = delete;
    CalendarStore(CalendarStore&&) = delete;
    CalendarStore& operator=(CalendarStore&&) = delete;

    // The database file given at creation.
    const std::filesystem::path& url() const { return url_; }
    // True when the file could only be opened for reading (it has no write permission, or
    // its file system is read-only): reads work, every write throws SQLiteError of kind
    // `readOnly`.
    bool isReadOnly() const { return readOnly_; }
    // True when it is read-only because the file's folder cannot be written (a write needs the
    // -wal and -shm files beside the file), though the file itself could be.
    bool isReadOnlyForItsFolder() const { return readOnly_ && folderReadOnly_; }

    // For a file found damaged: true when the file alone, without the non-empty -wal file beside
    // it, passes the integrity check, so the -wal file is what does not belong there (left over
    // from before the file was put back from a backup, say). False when there is no such -wal
    // file, or the file alone is damaged too, or the check cannot run. Reads the whole file.
    static bool damageIsInTheLog(const std::filesystem::path& file);

    // Checks the file's integrity unless that was done in this run (SQLite's quick_check, on a
    // connection of its own, so the views' reads and the store's mutex are not held meanwhile).
    // Throws SQLiteError of kind `damaged` (with the check's first finding) for a damaged file:
    // from then on every write throws the same error and the file stays exactly as it is. Any
    // other failure of the check (the disk, say) is thrown with its own kind, and the next write
    // checks again. Every write runs this first; the first caller pays for the check, later ones
    // get its answer. Any thread.
    void checkIntegrity();

    // Whether the file at `url()` is still the one this store opened and wrote. Once it is not
    // (moved away or deleted, another file put in its place, or written over in place by another
    // program) it never is again: every write throws SQLiteError of kind `replaced` (each commit
    // asks first), and closing the store writes nothing into whatever is at that path now (a
    // file written over in place loses this store's -wal and -shm files, which belong to the
    // content it replaced). A stat of the path; any thread. The application also asks on a
    // timer, to reopen the path and say so before the user makes a change that cannot be saved.
    bool holdsItsFile();
    // Closes the store's connections to its file once it no longer holds it, so the file now at
    // the path can be opened (by a new store) without meeting this store's -wal and -shm files
    // there: closing moves them into the file this store opened, or (for a file written over in
    // place) removes them. The store stays usable by whoever still holds it: reads find nothing
    // and writes throw SQLiteError of kind `replaced`. Waits for the operations under way.
    void releaseFile();

    // ---- Events (table `calendar`) -------------------------------------------------------

    // Asks a write of the user's to bring the instance index up to date for the events it
    // changes (series with their detached occurrences, and the holidays their days hide), in the
    // write's own transaction: the rows then equal a full rebuild's with the options of the last
    // one. `updated` tells whether that was done; it is not when this process has rebuilt no
    // index yet, when the categories, sources or calendars changed since, or when the index is
    // full, and then the caller asks for a rebuild. After an update the change observers are
    // called as after a rebuild.
    struct IndexFollow {
        bool updated = false;
    };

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

    // ---- Categories ----------------------------------------------------------------------

    // Ordered by name without regard to ASCII letter case.
    std::vector<Category> categories();
    void upsertCategory(const std::string& name, const std::string& color, int colorIndex);
    void deleteCategory(const std::string& name);
    // Adds a category for each distinct, non-empty name not yet stored (compared without
    // regard to letter case), with the next palette colour. Not atomic: a failing insert
    // stops the call and keeps the categories added before it. Returns how many were added.
    std::size_t ensureCategories(const std::vector<std::string>& names);

    // ---- Sources -------------------------------------------------------------------------

    // "local" first, then by display name (byte order); rows of unknown kind are left out.
    std::vector<Source> sources();
    std::optional<Source> source(const std::string& id);
    // Inserts the source or replaces every column of the row with its id.
    void saveSource(const Source& source);
    // Removes the source with its events and calendars in one transaction; "local" is kept
    // (silently). Its alarm states and index rows stay until the next rebuild.
    void deleteSource(const std::string& id);

    // ---- Source calendars ----------------------------------------------------------------

    // Ordered by name without regard to ASCII letter case.
    std::vector<SourceCalendar> calendars(const std::string& sourceId);
    // Replaces the source's calendar list in one transaction, keeping the inclusion the
    // user chose for every remote id already known.
    void setCalendars(const std::vector<SourceCalendar>& calendars, const std::string& sourceId);
    void setCalendarIncluded(const std::string& calendarId, bool included);

    // ---- Alarm states --------------------------------------------------------------------

    std::optional<AlarmRecord> alarmState(std::int64_t eventId, Instant instance);
    // One row per (event, occurrence start); an existing row keeps its id.
    void setAlarmState(std::int64_t eventId, Instant instance, Instant fire, AlarmRecord::State state,
                       std::optional<Instant> snoozeUntil);
    // Writes each record's state as `setAlarmState` does (the records' ids are ignored), all in
    // one transaction: answering hundreds of alarms at once costs one commit, and on any
    // failure none of them is written.
    void setAlarmStates(const std::vector<AlarmRecord>& records);

    // ---- Guarded writes of the sync engine (CalendarStoreSync.cpp) -------------------------
    //
    // A sync reads rows, waits on a server, then writes what it learned, while the user may
    // save, delete or restore the same rows, or remove the source, in between. These writes
    // re-check under the mutex, inside their own transaction, that what the sync read still
    // holds: an existing row is written only while its local-change stamp `modifiedPC` still
    // equals the stamp the sync read, and rows are inserted only while their source exists.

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

    // ---- Instance index (table `internal_events`; CalendarStoreIndex.cpp) ------------------

    // What a rebuild indexes besides the database's own rows.
    struct RebuildOptions {
        InstanceWindow window;                 // normally `cacheWindow(now, calendar)`
        std::vector<HolidayInstance> holidays; // the dated holidays of the chosen countries
        // The display zone: gives timed instances their first and last days, and is the zone
        // of events that name no known zone.
        Calendar timeZone = Calendar::utc();
        instanceBuilder::EmojiFunction emoji; // called with the store's mutex held
        InstanceLimits limits;                // the rows one event and the whole index may have
        // Asked between rows and while a statement runs; once it answers true the rebuild ends
        // with `RebuildStopped`.
        std::function<bool()> stopRequested;
        // Set by a caller that lets the rebuild keep the stored index when nothing it reads has
        // changed: the text stands for everything of the caller's the rows depend on besides
        // these options (what the emoji function answers). The index is kept when it was
        // written with the same key, window, zone, limits and holidays, and no event, category,
        // source or calendar has been written since (the database counts those writes).
        std::optional<std::string> reuseKey;
    };

    // Thrown by a rebuild asked to stop; the previous index stays.
    struct RebuildStopped : std::runtime_error {
        RebuildStopped() : std::runtime_error("rebuild stopped") {}
    };

    // The name of the store-changed notification, as the application knows it.
    static constexpr std::string_view didChangeNotification = "HarbinetStoreDidChange";
    using ChangeObserver = std::function<void()>;

    // From the start of `now`'s day in `calendar` two calendar months back to fourteen ahead,
    // the day clamped to the target month's length (31 December gives 31 October and the
    // last day of February).
    static InstanceWindow cacheWindow(Instant now, const Calendar& calendar);

    // Throws the whole index away and writes it again, in one transaction, from every
    // visible event and the given holidays; returns the number of rows written. Any failing
    // query or write throws its SQLiteError (a stop asked for throws `RebuildStopped`): the
    // previous index stays and no observer is told. After success every change observer is called on this
    // thread, after the store's mutex is released. Events cut by the limits (or dated outside the years
    // 1...9999) are logged by id; the other events are indexed as usual. With a `reuseKey` an
    // index that would come out the same is kept as it is (see RebuildOptions): it returns the
    // number of stored rows and tells the observers as after a rebuild.
    std::int64_t rebuildInstances(const RebuildOptions& options);
    // Rebuilds that kept the stored index so far (this store object).
    std::uint64_t rebuildsReused() const { return rebuildsReused_.load(std::memory_order_relaxed); }

    // What the index was last written for: its window and display zone, the fingerprint of the
    // options it was built with (empty when written without a `reuseKey`), the database's count
    // of writes its rows reflect, its row count, and whether it had to cut rows to fit.
    struct IndexState {
        InstanceWindow window;
        std::string zone;
        std::string fingerprint;
        std::optional<std::int64_t> changeCount;
        std::int64_t rows = 0;
        bool full = false;
        // Whether the window holds every hour of the days from `fromDay` to `toDay` in `calendar`.
        bool covers(DayKey fromDay, DayKey toDay, const Calendar& calendar) const;
        friend bool operator==(const IndexState&, const IndexState&) = default;
    };
    // None before the first rebuild of an index that keeps its state (or on a database error).
    std::optional<IndexState> indexState();

    // The rows a rebuild whose window covers the days from `fromDay` to `toDay` would store for
    // them, built now from the database with the same builder and `options` (its window is
    // ignored) and not stored: for days outside the stored window. In the order of `instances`;
    // ids number the rows in build order. Reads like a rebuild (with the store's mutex held),
    // then builds without it, so it may run on any thread beside the store's other work; empty
    // on a database error.
    std::vector<EventInstance> instancesExpanded(DayKey fromDay, DayKey toDay, const RebuildOptions& options);

    // Rows that cover any day from `fromDay` to `toDay`, both included: all-day rows first,
    // then by start, then by subject (byte order). Empty on a database error. The index is
    // bounded (see InstanceLimits) and so is every row's text, so a read is too; rows whose
    // start or end lies outside the years 1...9999 (only a damaged file holds them) are
    // skipped and logged.
    std::vector<EventInstance> instances(DayKey fromDay, DayKey toDay);
    // The same rows in the same order, handed to `visit` one at a time, so a reader can keep
    // per day only what it draws. `visit` runs with the store's mutex held: it must not call
    // the store. False on a database error, which may come after some rows were visited.
    using InstanceVisitor = std::function<void(EventInstance&&)>;
    bool visitInstances(DayKey fromDay, DayKey toDay, const InstanceVisitor& visit);
    // The rows that reach into [fromDay, toDay] and begin at most `reachDays` days before
    // fromDay, in no particular order, for a reader that orders them itself: read in the order
    // they are stored, which is much cheaper on a large index than the day order.
    bool visitInstancesReaching(DayKey fromDay, DayKey toDay, int reachDays, const InstanceVisitor& visit);
    // What the month views read of [fromDay, toDay], all in one snapshot of the index: the
    // counts of one-day rows the rebuild wrote (see DayCount), the rows that cover several days
    // and begin at most `reachDays` days before fromDay (in no particular order), and for each
    // day of `firstRowsOf` its one-day rows in display order (holidays, all-day rows, then by
    // start, subject and id) until `oneDay` returns false. So a busy day costs the view its
    // first rows, not all of them. False on a database error, or when the index has no counts
    // (written by an older build): the caller then reads the rows whole.
    struct DayRangeVisitor {
        std::function<void(DayCount&&)> count;
        InstanceVisitor spanning;
        std::function<bool(DayKey, EventInstance&&)> oneDay;
    };
    bool visitDayRange(DayKey fromDay, DayKey toDay, int reachDays, std::span<const DayKey> firstRowsOf,
                       const DayRangeVisitor& visitor);
    // The rows that cover `day` and begin at most `reachDays` days before it, in the order of
    // `instances` with holidays first. Empty on a database error.
    std::vector<EventInstance> instancesCovering(DayKey day, int reachDays);
    // Rows other than holidays that start in [from, to), by start, skipped like `instances`.
    // Empty on a database error.
    std::vector<EventInstance> instancesStartingFrom(Instant from, Instant to);
    // Of the rows `instancesStartingFrom` gives, the first `count` that end after `endingAfter`
    // or are all-day rows shown on `allDayOn`. Empty on a database error.
    std::vector<EventInstance> upcomingInstances(Instant from, Instant to, Instant endingAfter,
                                                 DayKey allDayOn, int count);
    // A row with an alarm, the alarm minutes of its event and the occurrence's stored alarm state.
    struct AlarmRow {
        EventInstance instance;
        int alarmMins = -1;
        std::optional<AlarmRecord> record;
    };
    // The rows of `instancesStartingFrom` that carry an alarm, by start, each with its event's
    // alarm minutes (a row whose event is gone is left out) and its alarm state: three reads
    // whatever the number of rows, from the index of the alarm rows alone, so a busy calendar's
    // thousands of rows without an alarm cost nothing. Empty on a database error.
    std::vector<AlarmRow> alarmRows(Instant from, Instant to);

    // Observers of the store-changed notification. The returned token removes the observer.
    std::uint64_t addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(std::uint64_t token);

    // Fault seam for tests: when `failingWrite` is positive, the rebuild's statement of that
    // number after BEGIN fails (1 is the DELETE, 2 the first INSERT, and so on; the COMMIT
    // comes last). 0 turns it off.
    void setRebuildWriteFault(std::int64_t failingWrite);

private:
    // Runs `work` with the store's mutex held (the serial queue).
    template <class Work> auto locked(Work&& work) {
        std::lock_guard lock(mutex_);
        return std::forward<Work>(work)();
    }

    // Index rows matching `whereAndOrder` with its two integer parameters, read on `db`, handed
    // to `visit`; absent or unreadable columns take their defaults (0, empty text, no colour,
    // source "local"). The caller holds the mutex of `db`; a database error throws.
    // Stops when `visit` returns false.
    using InstanceReader = std::function<bool(EventInstance&&)>;
    static void visitInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                 std::initializer_list<std::int64_t> values, const InstanceReader& visit);
    static void visitAllInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                    std::initializer_list<std::int64_t> values, const InstanceVisitor& visit);

    // Runs a read of the views on the reader connection (or, without one, on the store's
    // connection under its mutex); a database error gives `fallback`.
    template <class Work, class Result = std::invoke_result_t<Work, SQLiteDB&>>
    Result viewRead(Work&& work, Result fallback = Result{}) {
        std::unique_lock lock(reader_ ? readerMutex_ : mutex_);
        try {
            return std::forward<Work>(work)(reader_ ? *reader_ : *db_);
        } catch (const SQLiteError&) {
            return fallback;
        }
    }

    // Runs a read with the mutex held; a database error gives `fallback`.
    template <class Work, class Result = std::invoke_result_t<Work>>
    Result readLocked(Work&& work, Result fallback = Result{}) {
        std::lock_guard lock(mutex_);
        try {
            return std::forward<Work>(work)();
        } catch (const SQLiteError&) {
            return fallback;
        }
    }

    // Runs `work` between "BEGIN IMMEDIATE" and "COMMIT"; on the first failure rolls back
    // (ignoring a failure of the rollback itself) and rethrows that failure. `beforeCommit`
    // runs last inside the transaction (the rebuild's fault seam). The caller holds the mutex.
    template <class Work> auto withTransaction(Work&& work) {
        return withTransaction(std::forward<Work>(work), [] {});
    }
    template <class Work, class BeforeCommit> auto withTransaction(Work&& work, BeforeCommit&& beforeCommit) {
        return inTransaction(*db_, "BEGIN IMMEDIATE", std::forward<Work>(work),
                             std::forward<BeforeCommit>(beforeCommit));
    }
    // Runs `work` on `db` between `begin` and "COMMIT", rolling back and rethrowing on the first
    // failure; a plain "BEGIN" gives a read one snapshot of the file.
    template <class Work, class BeforeCommit>
    static auto inTransaction(SQLiteDB& db, ConstSQL begin, Work&& work, BeforeCommit&& beforeCommit) {
        db.exec(begin);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
                std::forward<Work>(work)();
                beforeCommit();
                db.exec("COMMIT");
            } else {
                auto result = std::forward<Work>(work)();
                beforeCommit();
                db.exec("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                db.exec("ROLLBACK");
            } catch (...) {
                // The first error is the one reported.
            }
            throw;
        }
    }

    // Opens `reader_` when the database runs with write-ahead logging (`writeAheadLog`).
    void openReader(bool writeAheadLog);
    CalendarEvent saveLocked(CalendarEvent event);
    std::vector<CalendarEvent> eventsLocked(std::string_view sql, const std::vector<SQLValue>& binds);
    static std::vector<CalendarEvent> eventsOn(SQLiteDB& db, std::string_view sql,
                                               const std::vector<SQLValue>& binds);
    // "SELECT <the 33 event columns> FROM calendar" followed by `where`.
    static std::string eventSelect(std::string_view where);
    std::vector<Category> categoriesLocked();
    std::vector<Source> sourcesLocked();
    std::vector<SourceCalendar> calendarsLocked(const std::string& sourceId);
    // Makes the base table and the trigger that removes a base with its row, once per store.
    void ensureSyncBaseLocked();
    bool syncBaseReady_ = false; // guarded by mutex_

    std::filesystem::path url_;
    bool readOnly_ = false;
    bool folderReadOnly_ = false; // opened for reading because its folder cannot be written
    // The file under the store: what the path showed after opening and after each checkpoint of
    // this store's own (device and inode; in write-ahead mode also size and modification time,
    // which only a checkpoint changes), and whether it still shows that.
    struct FileMark {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
    };
    enum class FileState { own, movedOrDeleted, writtenOver };
    std::mutex fileMutex_;              // taken after `mutex_` when both are held
    std::optional<FileMark> fileMark_;  // none: not watched (in memory, or opened for reading)
    std::optional<FileMark> logMark_;   // the -wal file this store made (device and inode)
    std::optional<FileMark> indexMark_; // its -shm file
    bool markedContent_ = false;        // the size and time are part of the mark
    FileState fileState_ = FileState::own;
    // Compares the path with the mark, once it differs for good; the caller holds fileMutex_.
    FileState fileStateLocked();
    // Marks the file at the path as this store's (after opening, after a checkpoint).
    void markFile(bool withContent);
    bool released_ = false; // releaseFile ran (mutex_)
    // Closes the connections to the file as described at `releaseFile`; the caller holds both
    // mutexes, or is the destructor.
    void closeFile();
    SQLiteDB::Access readAccess_ = SQLiteDB::Access::readOnly; // how a second connection reads
    enum class Integrity { unchecked, sound, damaged };
    std::mutex integrityMutex_;                  // taken after `mutex_` when both are held
    Integrity integrity_ = Integrity::unchecked; // guarded by integrityMutex_
    std::string damage_;                         // the check's first finding, once damaged
    bool scratchIndex_ = false;                  // read-only: the TEMP index tables exist (mutex_)
    // Read-only: makes the TEMP twins of the index tables the rebuild writes.
    void makeScratchIndexLocked();
    std::mutex mutex_;
    std::unique_ptr<SQLiteDB> db_;
    std::mutex readerMutex_;
    std::unique_ptr<SQLiteDB> reader_; // none: the views read on `db_`

    // Instance index (CalendarStoreIndex.cpp)
    struct IndexInputs;
    // The events a rebuild indexes and the settings that colour and hide them.
    IndexInputs readIndexInputsLocked();
    // Only the settings: category and calendar colours, enabled sources, excluded calendars.
    void readIndexSettingsLocked(IndexInputs& inputs);
    std::int64_t writeIndexLocked(const IndexInputs& inputs, const RebuildOptions& options);
    // The stored index's row count when it is what `options` would write again (see
    // RebuildOptions::reuseKey); then it becomes the basis of the updates.
    std::optional<std::int64_t> reusableIndexLocked(const RebuildOptions& options);
    // How many writes of events, categories, sources and calendars the database has counted;
    // none before the first rebuild set the count up (or when its triggers are gone).
    std::optional<std::int64_t> dataChangesLocked();
    // The index's rows for the series and events of `changed` (ids of events written in the
    // caller's transaction) made again, inside that transaction; false, changing nothing, when
    // only a rebuild can (see IndexFollow). A failing statement gives false too.
    // `changesBefore`: the count of writes before the caller's; when the stored index was up to
    // date with it, it is marked up to date with the caller's write as well.
    bool updateIndexLocked(const std::vector<std::int64_t>& changed,
                           std::optional<std::int64_t> changesBefore);
    void updateIndexRowsLocked(const std::vector<std::int64_t>& changed);
    // Runs `write` (which fills the ids it changes) in one transaction that, with `follow`, also
    // updates the index; calls the observers after an update.
    template <class Write> auto writeEvents(IndexFollow* follow, Write&& write) {
        std::vector<std::int64_t> changed;
        bool updated = false;
        auto result = locked([&] {
            try {
                return withTransaction([&] {
                    const auto changesBefore = follow ? dataChangesLocked() : std::nullopt;
                    auto written = write(changed);
                    updated = follow && updateIndexLocked(changed, changesBefore);
                    return written;
                });
            } catch (...) {
                // A failed commit may have taken back an update already counted in.
                forgetIndexBasisLocked();
                throw;
            }
        });
        if (follow) {
            follow->updated = updated;
        }
        if (updated) {
            notifyObservers();
        }
        return result;
    }
    // What the index was last built with, while this process knows it: none before the first
    // rebuild, after a failed write or once a rebuild had to cut rows to fit.
    struct IndexBasis;
    std::shared_ptr<IndexBasis> indexBasis_; // guarded by mutex_
    void forgetIndexBasisLocked();
    // Writes the record of the index just written, with the count of writes its rows reflect
    // (none: the count now), and sets up that count.
    void writeIndexStateLocked(IndexState state, std::optional<std::int64_t> changeCount);
    void insertIndexStateLocked(const IndexState& state);
    // Calls every change observer on this thread; the caller holds no mutex of the store.
    void notifyObservers();
    std::int64_t rebuildWriteFault_ = 0; // guarded by mutex_
    std::atomic<std::uint64_t> rebuildsReused_{0};
    std::mutex observersMutex_;
    std::uint64_t nextObserverToken_ = 1;
    std::vector<std::pair<std::uint64_t, ChangeObserver>> observers_;
};

} // namespace harbinet
