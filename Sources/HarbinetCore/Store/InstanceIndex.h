// The instance index (table `internal_events`, with its per-day counts and its own record): one
// row per occurrence of a visible event and per holiday inside a window of months, each with its
// first and last day, so that any range of days is one indexed query.
//
// The index is a cache derived from the events, categories, sources and calendars. A rebuild
// (here) writes it whole, or keeps the stored one when it would come out the same; a write of
// the user's events may instead make again the rows of the events it changed (IndexUpdates,
// from what this process's last rebuild was made with); the views read it (IndexReads).
// After a rebuild, a kept index or an update, the store-changed observers are told, on the
// thread that wrote, after the store's mutex is released.
#pragma once

#include "Holidays/HolidayInstance.h"
#include "Instances/InstanceBuilder.h"
#include "Instances/InstanceLimits.h"
#include "Instances/InstanceWindow.h"
#include "Records/CalendarEvent.h"
#include "Records/EventInstance.h"
#include "Store/StoreCore.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbinet {

class InstanceIndex : protected virtual StoreCore {
public:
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
    // ids number the rows in build order. Reads what a rebuild reads on the views' connection
    // (the last call's reading while no write the index is made from came since), then builds,
    // so it may run on any thread beside the store's other work; empty on a database error.
    std::vector<EventInstance> instancesExpanded(DayKey fromDay, DayKey toDay, const RebuildOptions& options);

    // Observers of the store-changed notification. The returned token removes the observer.
    std::uint64_t addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(std::uint64_t token);

    // Fault seam for tests: when `failingWrite` is positive, the rebuild's statement of that
    // number after BEGIN fails (1 is the DELETE, 2 the first INSERT, and so on; the COMMIT
    // comes last). 0 turns it off.
    void setRebuildWriteFault(std::int64_t failingWrite);

protected:
    InstanceIndex() = default;
    ~InstanceIndex() = default;

    // ---- What the updates start from (IndexUpdates) -------------------------------------

    // What every build of instances reads from the database besides the events: category colours,
    // enabled sources, calendar choices and colours.
    struct IndexInputs {
        std::vector<CalendarEvent> events;
        instanceBuilder::ColorMap categoryColors;
        instanceBuilder::KeySet enabledSources;
        instanceBuilder::KeySet excludedCalendars;
        instanceBuilder::ColorMap calendarColors;
        std::optional<std::int64_t> changeCount; // the database's count of writes when they were read

        bool sameSettings(const IndexInputs& other) const {
            return categoryColors == other.categoryColors && enabledSources == other.enabledSources &&
                   excludedCalendars == other.excludedCalendars && calendarColors == other.calendarColors;
        }
    };
    // What the last rebuild of this process was made with, for the updates after it.
    struct IndexBasis {
        RebuildOptions options; // its window is the stored one; no stop function
        IndexInputs settings;   // without events
        std::int64_t rows = 0;
    };
    // Only the settings: category and calendar colours, enabled sources, excluded calendars.
    void readIndexSettingsLocked(IndexInputs& inputs);
    static void readIndexSettingsOn(SQLiteDB& db, IndexInputs& inputs);
    // How many writes of events, categories, sources and calendars the database has counted;
    // none before the first rebuild set the count up (or when its triggers are gone).
    std::optional<std::int64_t> dataChangesLocked();
    static std::optional<std::int64_t> dataChangesOn(SQLiteDB& db);
    // The inputs of `instancesExpanded`, read on the views' connection, or those of the last
    // call while the database counts no write since.
    std::shared_ptr<const IndexInputs> expansionInputsOn(SQLiteDB& db);
    // What the index was last built with, while this process knows it: none before the first
    // rebuild, after a failed write or once a rebuild had to cut rows to fit.
    std::shared_ptr<IndexBasis> indexBasis_; // guarded by mutex_
    void forgetIndexBasisLocked();
    // Calls every change observer on this thread; the caller holds no mutex of the store.
    void notifyObservers();
    // The last day an instance covers, by the rule of EventInstance::lastDay.
    static DayKey lastDayOf(const instanceBuilder::InstanceRow& row, const Calendar& calendar);

private:
    // The events a rebuild indexes and the settings that colour and hide them, read on `db`
    // (the store's connection under its mutex, or the views' own).
    static IndexInputs readIndexInputsOn(SQLiteDB& db);
    std::int64_t writeIndexLocked(const IndexInputs& inputs, const RebuildOptions& options);
    // The stored index's row count when it is what `options` would write again (see
    // RebuildOptions::reuseKey); then it becomes the basis of the updates.
    std::optional<std::int64_t> reusableIndexLocked(const RebuildOptions& options);
    // Writes the record of the index just written, with the count of writes its rows reflect
    // (none: the count now), and sets up that count.
    void writeIndexStateLocked(IndexState state, std::optional<std::int64_t> changeCount);
    void insertIndexStateLocked(const IndexState& state);
    bool scratchIndex_ = false; // read-only: the TEMP index tables exist (mutex_)
    // Read-only: makes the TEMP twins of the index tables the rebuild writes.
    void makeScratchIndexLocked();
    std::int64_t rebuildWriteFault_ = 0; // guarded by mutex_
    std::atomic<std::uint64_t> rebuildsReused_{0};
    // The last inputs `instancesExpanded` read, with the count of writes they reflect: months
    // beyond the window are built one after another from the same events.
    std::mutex expansionInputsMutex_;
    std::shared_ptr<const IndexInputs> expansionInputs_; // guarded by expansionInputsMutex_
    std::mutex observersMutex_;
    std::uint64_t nextObserverToken_ = 1;
    std::vector<std::pair<std::uint64_t, ChangeObserver>> observers_;
};

} // namespace harbinet
