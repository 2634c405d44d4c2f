// What the parts of the application model share: the calendar store and what is made over it
// (the sync engine, the connector factory), the clock and the display zone, the preferences,
// the secret store, the GUI thread's task scheduler, the alerts, the worker threads, the
// rebuilds of the instance index and the revision counter of the visible days.
//
// AppModel owns it and the parts that hold it by reference; a view that only reads the store,
// the zone or the clock takes this alone.
// Threads: it belongs to the GUI thread and every member is called there. Rebuilds of the
// instance index run on the rebuild scheduler's thread; `runInBackground` work (update
// check-ins and downloads, source removals, sign-ins) on the worker threads (WorkerThreads).
// The store's change notice comes from the rebuild thread and reaches `indexChanged` on the
// GUI thread through the task scheduler.
// Errors: making it throws when not even the fallback database opens (see DatabaseOpening.h).
// A rebuild that fails is logged, leaves the index as it was and is tried again after a
// growing wait (see StoreRetry.h); the user is told in words once per run of failures.
//
// On the fallback because the configured database could not be opened for a reason that may
// pass (another program's lock), the model tries it again in the background with the same
// waits. Once it opens (and passes the integrity check) the model goes back to it: a new store,
// engine and connector factory, `storeReplaced`, and an alert that says so. Nothing written
// to the fallback is copied. The fallback's store and engine stay (their syncs stopped) until
// the model goes, as work under way may still hold them.
#pragma once

#include "App/Model/DatabaseOpening.h"
#include "App/Model/ModelOptions.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <QObject>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbinet {

class CalendarStore;
class ConnectorFactory;
class Preferences;
class RebuildScheduler;
class SecretStore;
class SyncEngine;
class TaskScheduler;
class UserAlerts;
class WorkerThreads;
struct IndexSettings;

class ModelServices final : public QObject {
    Q_OBJECT
public:
    // Takes its part of `options`: opens the store (or the fallback, see DatabaseOpening.h),
    // registers the preference defaults, makes the engine, fills in the holiday countries.
    explicit ModelServices(ModelOptions& options, QObject* parent = nullptr);
    ~ModelServices() override; // runs `shutdown` when the owner has not
    ModelServices(const ModelServices&) = delete;
    ModelServices& operator=(const ModelServices&) = delete;

    CalendarStore& store() const { return *store_; }
    SyncEngine& engine() const { return *engine_; }
    // What makes the sources' connectors: its transport, client configuration and addresses.
    ConnectorFactory& connectorFactory() const { return *connectors_; }
    SecretStore& secrets() const { return *secrets_; }
    // The same, for holders that share them (a source's OAuth sessions, the update controller).
    const std::shared_ptr<SecretStore>& sharedSecrets() const { return secrets_; }
    const std::shared_ptr<TaskScheduler>& sharedScheduler() const { return scheduler_; }
    const std::shared_ptr<UserAlerts>& sharedAlerts() const { return alerts_; }
    UserAlerts& alerts() const { return *alerts_; }
    Preferences& preferences() const { return *preferences_; }
    TaskScheduler& scheduler() const { return *scheduler_; }
    int build() const { return build_; }
    const std::string& version() const { return version_; }
    const std::filesystem::path& holidayFolder() const { return holidayFolder_; }

    Instant now() const { return clock_(); }
    const Calendar& zone() const { return zone_; }
    void setZone(Calendar zone);

    // True when the configured database could not be opened and this session runs on the
    // fallback database (see DatabaseOpening.h), whose changes never reach the configured one.
    bool runsOnFallback() const { return onFallback_; }
    // What the shell tells the user about the database: an alert at start-up and a lasting
    // note while on the fallback (empty texts when all is well).
    const databaseOpening::Notice& databaseNotice() const { return databaseNotice_; }
    // Runs the store's integrity check on a worker thread, then `done(replaced)` on the GUI
    // thread. A damaged file sends the model to the fallback database: a new store, engine and
    // connector factory; the damaged store stays open (refusing writes) until the model goes.
    // Call it before the sync engine and the rebuilds start.
    void checkDatabase(std::function<void(bool replaced)> done);
    // When the store's file was moved, deleted or written over (CalendarStore::holdsItsFile),
    // opens the file now at its path in its place, with a new engine and connector factory,
    // and says so (`databaseNoticeChanged`); true then, and the caller wires the new engine
    // and reloads. With nothing at the path the store stays, refusing writes, and the notice
    // says so. The old store, engine and factory stay (their runs end at their next step)
    // until the model goes. Not on the fallback; any later call after a replacement was told
    // is for the new store.
    bool reopenReplacedDatabase();

    // Raised by every reload of the visible days (ShownMonth); views redraw from the new rows.
    std::int64_t revision() const { return revision_; }
    void bumpRevision();

    // Asks for a rebuild of the instance index with the preferences as they are now: after
    // 150 ms unless `immediately`; a newer request makes this one stale.
    void scheduleRebuild(bool immediately);
    RebuildScheduler& rebuildScheduler() const { return *rebuilds_; }
    // The preferences every build of the index reads, taken now.
    IndexSettings indexSettings() const;
    // A write updated the index itself, so no rebuild runs: tells `indexFollowed` at once that
    // the events `changed` were written and `notices` change notices of the store come of it,
    // and posts `writeFollowed` (after the reload that the store's change notice queued).
    void indexFollowedWrite(const std::vector<std::int64_t>& changed = {}, int notices = 1);

    // Runs `work` (talking to a service, waiting on the keyring) on a worker thread that ends
    // before the model does; waits on the stop signal are cut short at quit. `work` handles its
    // own failures.
    void runInBackground(std::function<void()> work);
    // Blocks until the worker threads under way have ended; their results then wait for the
    // GUI thread's event loop.
    void waitForBackgroundWork();
    WorkerThreads& workers() const { return *workers_; }

    // Stops the store's notices, the rebuild thread and the syncs and joins the worker threads;
    // the owner calls it before the parts go. Later calls do nothing.
    void shutdown();

signals:
    void zoneChanged();
    void revisionChanged(qint64 revision);
    // The store's rows changed (a change notice of the store); on the GUI thread.
    void indexChanged();
    // A write of the events `changed` updated the index itself (see indexFollowedWrite); its
    // `notices` change notices (`indexChanged`) are still to come.
    void indexFollowed(const std::vector<std::int64_t>& changed, int notices);
    // After every rebuild attempt that ran, success or not (the alarm scheduler reschedules).
    void rebuildFinished();
    // After the reload that follows a write of the events `changed` that updated the index
    // itself (the alarm scheduler reschedules those events).
    void writeFollowed(const std::vector<std::int64_t>& changed);
    // The model left the fallback for the configured database: `store()` and `engine()` are
    // new; the sources' connectors and the engine's handlers need installing again.
    void storeReplaced();
    // `databaseNotice` has news for the user after the start (see reopenReplacedDatabase).
    void databaseNoticeChanged();

private:
    // Makes the engine and connector factory over `store_` and observes it.
    void attachStore();
    // Goes to the fallback database after the integrity check found `damage`; false when not
    // even the fallback opens (the damaged store then stays).
    bool leaveDamagedDatabase(const std::string& damage);
    // A rebuild ended, with `failure` when it failed: counts the failures in a row, tells the
    // user once, and asks for the next try.
    void rebuildEnded(const std::exception_ptr& failure);
    // Tries the configured database again after the wait for `failures` failed tries, on a
    // worker thread; on success goes back to it (`returnToDatabase`).
    void scheduleReopen(int failures);
    void tryReopen(int failures);
    void returnToDatabase(std::unique_ptr<CalendarStore> store);

    // A store left behind, with what was made over it.
    struct Retired {
        std::unique_ptr<CalendarStore> store;
        std::unique_ptr<SyncEngine> engine;
        std::unique_ptr<ConnectorFactory> connectors;
    };

    std::function<Instant()> clock_;
    Calendar zone_;
    std::unique_ptr<Preferences> ownedPreferences_;
    Preferences* preferences_ = nullptr;
    std::shared_ptr<SecretStore> secrets_;
    std::shared_ptr<TaskScheduler> scheduler_;
    std::shared_ptr<UserAlerts> alerts_;
    std::filesystem::path holidayFolder_;
    int build_ = 1001;
    std::string version_;
    bool onFallback_ = false;
    databaseOpening::Notice databaseNotice_;
    std::filesystem::path fallbackFolder_;
    std::filesystem::path configuredPath_;
    std::unique_ptr<CalendarStore> damagedStore_; // outlives everything made over it
    std::vector<Retired> retired_; // left behind: the fallback's after going back, a replaced file's
    int rebuildFailures_ = 0;      // in a row
    bool rebuildFailureTold_ = false;
    bool fileLossTold_ = false; // the current store's lost file was told of
    std::unique_ptr<CalendarStore> store_;
    std::unique_ptr<SyncEngine> engine_;
    std::unique_ptr<ConnectorFactory> connectors_;
    std::unique_ptr<RebuildScheduler> rebuilds_;
    std::uint64_t storeObserver_ = 0;
    std::unique_ptr<WorkerThreads> workers_;
    std::int64_t revision_ = 0;
    bool shutDown_ = false;
};

} // namespace harbinet
