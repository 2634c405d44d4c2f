// The application model: the owner of the state its parts share and of one part per job.
//
// Every window reads what it draws from the model and changes events and sources only through
// it, each through the part it needs: the shared state (ModelServices: the store, the clock and
// zone, the preferences, the rebuilds and the revision), the shown month (ShownMonth), the
// sources (SourceOperations), the changes of events (EventEditing), the alarms due
// (DueAlarms) and the update check-in (UpdateController). Their signals stand in for
// published properties and are emitted after each change. The small parts without state of
// their own (EventLookup, EventCategories, DataMaintenance) a view makes over the services.
//
// Threads: the model and its parts belong to the GUI thread and every member is called there.
// Rebuilds of the instance index run on the rebuild scheduler's thread; source removal waits
// for the source's sync, and the update check-in and download run, on the model's worker
// threads (WorkerThreads); their results come back through the task scheduler.
//
// Built on injectable pieces (ModelOptions) so tests run it headless on a temporary database.
// The application makes one at start and hands each view the parts it uses.
// Errors: making it throws when not even the fallback database opens.
#pragma once

#include "App/Model/ModelOptions.h"

#include <functional>
#include <memory>

namespace harbinet {

class DueAlarms;
class EventEditing;
class ModelServices;
class ShownMonth;
class SourceOperations;
class UpdateController;

class AppModel final {
public:
    using Options = ModelOptions;

    // Opens the store (see ModelServices) and makes the parts over it. Throws when not even the
    // fallback database opens.
    explicit AppModel(Options options);
    // Ends the update work under way, stops the syncs, joins every thread of the model and
    // closes the store.
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    ModelServices& services() const { return *services_; }
    ShownMonth& shownMonth() const { return *month_; }
    SourceOperations& sources() const { return *sources_; }
    EventEditing& editing() const { return *editing_; }
    DueAlarms& alarms() const { return *alarms_; }
    UpdateController& updates() const { return *updates_; }

    // Runs the store's integrity check on a worker thread (ModelServices::checkDatabase), then
    // `then` on the GUI thread. When a damaged file sent the model to the fallback database,
    // the sources and the shown month are reloaded from it first. Call it before the sync
    // engine and the rebuilds start: the application does, after the first paint.
    void checkDatabase(std::function<void()> then);
    // When the store's file was replaced, moves to the file now at its path as
    // ModelServices::reopenReplacedDatabase says, and reloads the sources and the shown month from
    // it; true then (the caller wires the new sync engine).
    bool reopenReplacedDatabase();

private:
    std::unique_ptr<ModelServices> services_;
    std::unique_ptr<SourceOperations> sources_;
    std::unique_ptr<ShownMonth> month_;
    std::unique_ptr<EventEditing> editing_;
    std::unique_ptr<DueAlarms> alarms_;
    std::unique_ptr<UpdateController> updates_;
};

} // namespace harbinet
