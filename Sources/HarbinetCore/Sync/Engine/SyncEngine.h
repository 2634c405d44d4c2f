// Brings one source at a time in step with its outside calendar.
//
// The engine keeps the connector of each source, tells whether a source's back-off has run
// out, and runs a sync of one source: its calendars, a pull, the merge of the pull, a push of
// the local changes and the merge of the push results (SyncMerge), then the source's sync
// status. It reports progress and data changes through two handlers. Deciding when to sync
// (interval, tick, first sync) is the application's business; the engine only refuses runs
// that cannot or must not happen.
//
// Threads: every operation may be called from any thread. A source never has two runs at
// once (a mutex-guarded set of running ids), but runs of different sources proceed together;
// their merges into the store never interleave (one merge lock). `startSync` runs a sync on a
// worker thread of the engine; `shutdown` (also run by the destructor) stops those runs at
// their next step and joins the threads. A connector call that is under way is waited for.
#pragma once

#include "Records/CalendarEvent.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/PullResult.h"
#include "Sync/Contract/PushResult.h"
#include "Sync/Engine/SyncMerge.h"
#include "Sync/Engine/SyncProgress.h"
#include "Util/Instant.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace harbinet {

class CalendarStore;

class SyncEngine final {
public:
    // The current time; injected so tests can drive the back-off.
    using Clock = std::function<Instant()>;
    // Called on the thread running the sync (a worker thread of the engine, or the caller of
    // `sync`), never on the GUI thread: it must be thread-safe and quick, and a receiver that
    // updates a user interface hands the work to its main thread.
    using ProgressHandler = std::function<void(const SyncProgress&)>;
    // Called on the thread running the sync (see ProgressHandler) after a successful run that
    // changed stored data.
    using DataChangedHandler = std::function<void()>;
    // Called on the engine's worker thread when a run started by `startSync` ends, with its
    // result (true when stored data changed).
    using Completion = std::function<void(bool changed)>;

    // Minutes a source waits after its 1st, 2nd, 3rd, and 4th or later failure in a row.
    static constexpr std::array<int, 4> backoffMinutes{1, 2, 5, 15};

    // The store must outlive the engine.
    explicit SyncEngine(CalendarStore& store, Clock clock = currentInstant);
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;
    SyncEngine(SyncEngine&&) = delete;
    SyncEngine& operator=(SyncEngine&&) = delete;

    CalendarStore& store() const { return store_; }

    ProgressHandler onProgress() const;
    void setOnProgress(ProgressHandler handler);
    DataChangedHandler onDataChanged() const;
    void setOnDataChanged(DataChangedHandler handler);
    // Replaces both handlers at once; an empty function clears one.
    void setHandlers(ProgressHandler progress, DataChangedHandler dataChanged);

    // Sets the source's connector, replacing an earlier one. A run under way keeps the
    // connector it started with.
    void registerConnector(std::shared_ptr<CalendarConnector> connector, const std::string& sourceId);
    // Removes the source's connector; its back-off and running state stay.
    void unregisterConnector(const std::string& sourceId);
    // The registered connector, or null.
    std::shared_ptr<CalendarConnector> connector(const std::string& sourceId) const;

    bool isRunning(const std::string& sourceId) const;
    // Blocks until the source has no run under way (at once when it has none). Must not be
    // called from a handler or completion of that source's run.
    void waitUntilIdle(const std::string& sourceId) const;
    // True when the source has no back-off or its next allowed time is not later than `now`.
    bool isDue(const std::string& sourceId, Instant now) const;

    // One run of the source on the calling thread; blocks until it ends. True when stored
    // data changed. False at once, with no report, when the source has no connector, is
    // unknown or disabled, already has a run under way, or the engine was shut down. Never
    // throws: a failure is reported, saved as the source's last error and backs off.
    bool sync(const std::string& sourceId);
    // `sync` on a new worker thread of the engine; `done` (optional) gets its result there.
    // Does nothing after `shutdown`.
    void startSync(const std::string& sourceId, Completion done = {});
    // Stops the runs under way at their next step (they write nothing more, except the results
    // of a push the service has already answered, so nothing it took is sent twice) and joins the
    // worker threads. Idempotent; must not be called from a handler or completion.
    void shutdown();

    // Cuts the texts of every pulled change and category to the limits of TextLimits.h,
    // logging how many items lost text.
    static void limitPulledTexts(PullResult& pulled, const std::string& sourceId);
    // The merge of a pull into the source's events (under the merge lock); true when stored
    // data changed. What it tells the user of their unsent changes goes to `notes`. Throws the
    // store's error.
    bool apply(const PullResult& result, const std::string& sourceId, syncMerge::MergeNotes* notes = nullptr);
    // The application of one push's results (under the merge lock); `dirty` is the source's
    // dirty events read before the push. True when stored data changed. Throws the store's error.
    bool applyPushResults(const std::vector<PushResult>& results, const std::vector<CalendarEvent>& dirty,
                          syncMerge::MergeNotes* notes = nullptr);

private:
    void report(const SyncProgress& progress) const;
    void recordFailure(const std::string& sourceId);
    // Writes a failed run's error as the source's last error, trying again while the database
    // stays locked by another connection; any other failure of the write is left unreported.
    void saveFailureStatus(const std::string& sourceId, const CalendarConnector::SyncState& syncState,
                           const std::string& text);
    void recordSuccess(const std::string& sourceId);
    // Throws SyncStopped when the engine is shutting down or the source is gone.
    void stopIfNeeded(const std::string& sourceId) const;
    void reapFinishedWorkers();
    // The bases of the dirty events that a push may update (those with an external id).
    std::unordered_map<std::int64_t, CalendarEvent> pushBases(const std::vector<CalendarEvent>& dirty);

    CalendarStore& store_;
    Clock clock_;

    mutable std::mutex mutex_; // guards the registry, the back-off maps, `running_` and handlers
    std::map<std::string, std::shared_ptr<CalendarConnector>> connectors_;
    std::map<std::string, int> failures_;
    std::map<std::string, Instant> nextAllowed_;
    std::set<std::string> running_;
    mutable std::condition_variable runEnded_; // notified whenever an id leaves `running_`
    ProgressHandler onProgress_;
    DataChangedHandler onDataChanged_;

    std::mutex mergeMutex_; // one merge at a time, whatever the source

    std::atomic<bool> stopping_{false};
    std::mutex workersMutex_;
    std::map<std::thread::id, std::thread> workers_;
    std::vector<std::thread::id> finishedWorkers_;
};

} // namespace harbinet
