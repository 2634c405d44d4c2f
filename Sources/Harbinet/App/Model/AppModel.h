// The single observable state of the application.
//
// Every window reads what it draws from the model (the shown month, the instances by day,
// the sources, the sync progress, the update text, the due alarms, a revision counter) and
// changes events and sources only through it. The model owns the calendar store, the sync
// engine and the secret store; its signals stand in for published properties and are emitted
// after each change.
//
// The update check-in is its own controller (UpdateController); the source operations live in
// AppModelSources.cpp.
//
// Threads: the model belongs to the GUI thread and every member is called there. Rebuilds of
// the instance index run on the rebuild scheduler's thread; source removal waits for the
// source's sync, and the update check-in and download run, on the model's worker threads
// (WorkerThreads); their results come back through the task scheduler.
//
// Built on injectable pieces (database path, clock, zone, preferences, secret store, task
// scheduler, alerts) so tests run it headless on a temporary database. The application makes
// one at start and passes it to everything that needs it.
#pragma once

#include "App/Model/ChangeResult.h"
#include "App/Model/DatabaseOpening.h"
#include "App/Model/DaySummaries.h"
#include "App/Model/DueAlarm.h"
#include "App/Model/EditScope.h"
#include "App/Model/UpdateController.h"
#include "App/Model/VisibleDays.h"
#include "Records/CalendarEvent.h"
#include "Records/EventInstance.h"
#include "Records/Source.h"
#include "Records/SourceKind.h"
#include "Sync/Engine/CalendarConnector.h"
#include "Sync/Engine/SyncProgress.h"
#include "Sync/Transport/HttpTransport.h"
#include "Updates/UpdateCheck.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The version texts the build supplies; unusable or absent values give build 1001, "1.0".
#ifndef HARBINET_BUILD_TEXT
#define HARBINET_BUILD_TEXT ""
#endif
#ifndef HARBINET_VERSION_TEXT
#define HARBINET_VERSION_TEXT "1.0"
#endif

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

class AppModel final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;

    struct Options {
        // The database; none: HBT_DB_PATH when set, else the default path.
        std::optional<std::filesystem::path> databasePath;
        // Where the fallback database goes when the database cannot be opened; empty: a
        // private per-user folder.
        std::filesystem::path fallbackFolder;
        Clock clock = currentInstant;
        // The display zone; none: the preferences' display zone.
        std::optional<Calendar> zone;
        // None: the model makes its own over the application's settings file.
        Preferences* preferences = nullptr;
        // None: the desktop keyring.
        std::shared_ptr<SecretStore> secrets;
        // None: Qt timers and queued calls on the model.
        std::shared_ptr<TaskScheduler> scheduler;
        // None: modal message boxes.
        std::shared_ptr<UserAlerts> alerts;
        // The holiday files; empty: `defaultHolidayFolder()`.
        std::filesystem::path holidayFolder;
        // The program's version texts (build number and short version).
        std::string buildText = HARBINET_BUILD_TEXT;
        std::string versionText = HARBINET_VERSION_TEXT;
        // The update check-in's transport; none: the live transport, whose transfers the
        // model aborts when it goes (see UpdateController).
        HttpTransport updateTransport;
        // The check-in and installer addresses; empty: the maker's servers.
        std::string checkinAddress;
        std::string downloadAddress;
        // Where the update button saves the installer; empty: the user's Downloads folder.
        std::filesystem::path downloadFolder;
        // Shows a saved installer to the user; none: the file manager opens its folder. The
        // installer itself is never opened or run.
        std::function<void(const std::filesystem::path&)> revealDownload;
    };

    // Opens the store (or the fallback, see DatabaseOpening.h), registers the preference
    // defaults, makes the engine and fills in the holiday countries when none are chosen.
    // Throws when not even the fallback database opens.
    explicit AppModel(Options options, QObject* parent = nullptr);
    // Ends the update work under way, stops the syncs, joins every thread of the model and
    // closes the store.
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The installed holiday files (<prefix>/share/harbinet/Holidays beside the program), or in
    // debug builds the source tree's Resources/Holidays when nothing is installed.
    static std::filesystem::path defaultHolidayFolder();

    // ---- State ---------------------------------------------------------------------------

    CalendarStore& store() const { return *store_; }
    SyncEngine& engine() const { return *engine_; }
    SecretStore& secrets() const { return *secrets_; }
    // The same store for holders that share it (a source's OAuth sessions).
    const std::shared_ptr<SecretStore>& sharedSecrets() const { return secrets_; }
    // What makes the sources' connectors: its transport, client configuration and addresses.
    ConnectorFactory& connectorFactory() const { return *connectors_; }
    UserAlerts& alerts() const { return *alerts_; }
    // The update check-in with the running build over the preferences file.
    UpdateCheck& updates() const { return updateController_->updates(); }
    UpdateController& updateController() const { return *updateController_; }
    Preferences& preferences() const { return *preferences_; }
    TaskScheduler& scheduler() const { return *scheduler_; }
    int build() const { return build_; }
    const std::string& version() const { return version_; }
    const std::filesystem::path& holidayFolder() const { return holidayFolder_; }
    // True when the configured database could not be opened and this session runs on the
    // fallback database (see DatabaseOpening.h), whose changes never reach the configured one.
    bool runsOnFallback() const { return onFallback_; }
    // What the shell tells the user about the database: an alert at start-up and a lasting
    // note while on the fallback (empty texts when all is well).
    const databaseOpening::Notice& databaseNotice() const { return databaseNotice_; }
    // Runs the store's integrity check (see CalendarStore::checkIntegrity) on a worker thread,
    // then `then` on the GUI thread. A damaged file first sends the model to the fallback
    // database, as a file that cannot be opened does: a new store, sync engine and connector
    // factory, with `databaseNotice` and `runsOnFallback` telling so. The damaged store stays
    // open until the model goes (a view may still hold it) and refuses every write. Call it
    // before the sync engine and the rebuilds start: the application does, after the first
    // paint.
    void checkDatabase(std::function<void()> then);

    Instant now() const { return clock_(); }
    const Calendar& zone() const { return zone_; }
    void setZone(Calendar zone);

    Instant month() const { return month_; }
    // Sets the shown month without reloading (callers reload when they need to).
    void setMonth(Instant month);
    // The visible days of the last reload as the month views draw them: per day of the read
    // range the counts, and per day of the grid the first rows (at least as many as a cell
    // shows at `MaxEventsPerCell`).
    const SummaryByDay& visibleDays() const { return visibleDays_; }
    // The first `limit` instances of `day` in display order and the day's counts, as the last
    // reload filtered them; for a day of the reloaded grid read from the index when the kept
    // rows are too few. Empty for a day outside the last reload's range.
    DaySummary daySummary(DayKey day, int limit) const;
    // Every instance of `day` in display order, as the last reload filtered them (what
    // visibleDays::build gives the day for the reload's rows), read from the index.
    std::vector<EventInstance> instancesOn(DayKey day) const;
    std::int64_t revision() const { return revision_; }
    const std::vector<Source>& sources() const { return sources_; }
    const std::map<std::string, SyncProgress>& progress() const { return progress_; }
    void setProgress(const SyncProgress& progress);
    const std::string& updateMessage() const { return updateController_->message(); }
    bool updateAvailable() const { return updateController_->available(); }
    bool updateBusy() const { return updateController_->busy(); }
    void setUpdateState(std::string message, bool available, bool busy);
    bool panelIsKey() const { return panelIsKey_; }
    void setPanelIsKey(bool isKey);
    const std::vector<DueAlarm>& dueAlarms() const { return dueAlarms_; }
    void setDueAlarms(std::vector<DueAlarm> alarms);

    // Starts a sync of the source on an engine thread and returns at once; an id the store
    // does not hold does nothing.
    void sync(const std::string& sourceId);

    // ---- Visible days and rebuilds -------------------------------------------------------

    // Asks for a rebuild of the instance index with the preferences as they are now: after
    // 150 ms unless `immediately`; a newer request makes this one stale.
    void scheduleRebuild(bool immediately);
    // Fills `visibleDays` for the shown grid widened by a month each side, applying every
    // display filter, and bumps `revision`.
    void reloadVisible();
    // The 42 days of the shown month's grid, in display order.
    std::vector<DayKey> gridDays() const;
    // The next three events for the menu-bar extra.
    std::vector<EventInstance> upcoming() const;
    // Moves the shown month by `months` calendar months and reloads.
    void shiftMonth(int months);
    // The display filters as the preferences hold them now.
    DisplayFilters displayFilters() const;
    RebuildScheduler& rebuildScheduler() const { return *rebuilds_; }

    // ---- Sources (AppModelSources.cpp) ---------------------------------------------------

    // The connector of a source's kind, or null (missing credentials or script, or a kind
    // whose connector is not built).
    std::shared_ptr<CalendarConnector> connector(const Source& source) const;
    // Registers (or unregisters) a connector for every stored source, in store order; a source
    // whose removal is under way is left without one.
    void registerConnectors();
    // Starts syncs of the enabled outside sources: all of them with `force`, else those due.
    void syncAll(bool force);
    // Clears the running flags of the shown progress (the engine is not told).
    void cancelSync();
    bool isSyncing() const;
    // Creates (or for Apple Calendar reuses) an enabled source of the kind and saves it.
    Source addSource(SourceKind kind, const std::string& account);
    // Signs the source out and unregisters it, deletes its eleven secrets, waits (off the GUI
    // thread) until its sync under way has ended, then deletes it with its events and
    // calendars and asks for a rebuild. `done` runs on the GUI thread at the end.
    void removeSource(const std::string& id, std::function<void()> done = {});
    // Whether a removal of the source has started and not yet ended.
    bool isRemoving(const std::string& id) const { return removing_.count(id) > 0; }
    void setSourceEnabled(const std::string& id, bool enabled);
    void setInterval(const std::string& id, int minutes);
    std::string sourceForNewEvents() const;
    // `sources` = the store's sources.
    void reloadSources();

    // ---- Update check-in (UpdateController) ---------------------------------------------

    // The daily check-in: when the last attempt is more than a day old (strictly), asks the
    // server on a worker thread; then, on the GUI thread, `refreshUpdate`. One at a time.
    void checkIn();
    // `updateMessage` and `updateAvailable` from the stored answer.
    void refreshUpdate();
    // The update button: unless a newer build is already known, checks in and asks whether to
    // download it; downloads the installer into the Downloads folder and shows it in the file
    // manager, or tells why it failed. Network work runs on a worker thread; `updateBusy` is
    // true throughout and a press meanwhile does nothing.
    void updateClicked();
    // Runs `work` on a worker thread of the model: work that talks to a service or waits on the
    // keyring (a sign-in). It ends before the model does; waits on the application's stop
    // signal are cut short at quit. `work` handles its own failures.
    void runInBackground(std::function<void()> work);
    // Blocks until the model's worker threads under way (check-ins, downloads, source
    // removals) have ended; their results are then waiting for the GUI thread's event loop.
    void waitForUpdateWork();

    // ---- Event changes -------------------------------------------------------------------

    // A new, unsaved event on `day` (none: today).
    CalendarEvent newEvent(std::optional<DayKey> day) const;
    // Refused (after telling the user) when it would change one occurrence of an Outlook for
    // Mac series.
    bool outlookOccurrenceBlocked(const std::optional<CalendarEvent>& original, EditScope scope);
    // Saves a new or edited event. One occurrence of a series (its exception date and its
    // detached copy) is written in one transaction: whole or not at all. A failure is logged
    // ("Save failed: …") and shown; the rebuild and the source's sync are asked for in every
    // case that was not refused.
    ChangeResult save(const CalendarEvent& event, const std::optional<CalendarEvent>& original,
                      std::optional<Instant> instanceStart, EditScope scope);
    // Deletes one occurrence (an exception date) or the event (soft delete).
    ChangeResult deleteEvent(const CalendarEvent& event, std::optional<Instant> instanceStart,
                             EditScope scope);
    // Undoes a soft delete; failures are ignored.
    void restore(std::int64_t id);
    // Moves one shown occurrence to another day (drag and drop). Ok without a change when the
    // store does not hold the event or the day is the same.
    ChangeResult moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay);
    std::string exceptionKey(const CalendarEvent& event, Instant instanceStart) const;

signals:
    void monthChanged();
    void instancesChanged();
    void revisionChanged(qint64 revision);
    void sourcesChanged();
    void progressChanged();
    void updateChanged();
    void panelIsKeyChanged(bool isKey);
    void dueAlarmsChanged();
    void zoneChanged();
    // After every rebuild attempt that ran, success or not (the alarm scheduler reschedules).
    void rebuildFinished();

private:
    // Makes the engine and connector factory over `store_` and observes it.
    void attachStore();
    // Goes to the fallback database after the integrity check found `damage` (see checkDatabase).
    void leaveDamagedDatabase(const std::string& damage);
    std::optional<SourceKind> kindOfSource(const std::string& sourceId) const;
    // After a change of the user's: the alarms rescheduled when the store updated the index
    // for it, else a rebuild asked for; and a sync of the source.
    void afterChange(const std::string& sourceId, bool indexUpdated);
    void fillHolidayCountries();
    int firstWeekday() const;
    // The rows a reload keeps per grid day: as many as the cells asked for since the last
    // reload, or before they have asked, what the fullest cell shows on a tall panel.
    std::size_t keptPerDay() const;
    // The first `wanted` rows of a loaded grid day, read as a reload reads them.
    std::vector<EventInstance> firstInstancesOn(DayKey day, std::size_t wanted) const;
    struct IndexSettings;
    // The preferences every build of the index reads, taken now.
    IndexSettings indexSettings() const;
    // When the stored index's window does not hold every day of [from, to]: the rows a rebuild
    // covering them would store (and more), built on demand and kept until the index changes.
    // Null when the stored index serves the days.
    const std::vector<EventInstance>* rowsOutsideIndex(DayKey from, DayKey to) const;
    // Fills `days` for `grid` and its read range [from, to]; false on a database error.
    bool readSummaries(DaySummaries& days, const std::vector<DayKey>& grid, DayKey from, DayKey to,
                       const DisplayFilters& filters) const;

    Clock clock_;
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
    std::unique_ptr<CalendarStore> damagedStore_; // outlives everything made over it
    std::unique_ptr<CalendarStore> store_;
    std::unique_ptr<SyncEngine> engine_;
    std::unique_ptr<ConnectorFactory> connectors_;
    std::unique_ptr<RebuildScheduler> rebuilds_;
    std::uint64_t storeObserver_ = 0;
    std::unique_ptr<WorkerThreads> workers_;
    std::unique_ptr<UpdateController> updateController_;

    Instant month_{};
    // The last reload: its summaries, and what it read them with, so that a whole day read
    // later is filtered the same way.
    SummaryByDay visibleDays_;
    std::pair<DayKey, DayKey> loadedRange_;
    std::pair<DayKey, DayKey> loadedGrid_; // the first and last day of the reloaded grid
    DisplayFilters loadedFilters_;
    std::vector<EventInstance> loadedCalls_;
    DayKey loadedToday_;
    mutable std::size_t askedPerDay_ = 0; // the most first rows asked of a day since the reload
    // Days outside the index window: the last rows built for them, for the index generation
    // (bumped by every change notice of the store) they were built at.
    struct Expansion {
        DayKey from;
        DayKey to;
        std::uint64_t generation = 0;
        std::vector<EventInstance> rows;
    };
    static constexpr int expansionLeadDays = 92;
    mutable Expansion expansion_;
    std::uint64_t indexGeneration_ = 1;
    std::int64_t revision_ = 0;
    std::vector<Source> sources_;
    std::set<std::string> removing_;
    std::map<std::string, SyncProgress> progress_;
    bool panelIsKey_ = false;
    std::vector<DueAlarm> dueAlarms_;
};

} // namespace harbinet
