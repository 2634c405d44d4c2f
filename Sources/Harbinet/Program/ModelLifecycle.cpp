// Start-up, day and zone watch, tick. See ModelLifecycle.h.
#include "Program/ModelLifecycle.h"

#include "App/Alarms/AlarmScheduler.h"
#include "App/Model/AppModel.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/TaskScheduler.h"
#include "App/Model/UpdateController.h"
#include "App/Preferences/Preferences.h"
#include "Sync/Engine/SyncEngine.h"

#include <algorithm>

namespace harbinet {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds longestDaySleep{3600000};

} // namespace

ModelLifecycle::ModelLifecycle(Steps steps, QObject* parent) : QObject(parent), steps_(std::move(steps)) {
    // Qt's timers have no tolerance in time; a coarse timer lets the system batch wake-ups
    // the way a tolerance of a quarter of the interval would.
    tickTimer_.setTimerType(Qt::CoarseTimer);
    tickTimer_.setInterval(std::chrono::duration_cast<milliseconds>(tickInterval));
    connect(&tickTimer_, &QTimer::timeout, this, &ModelLifecycle::tick);
    dayTimer_.setSingleShot(true);
    connect(&dayTimer_, &QTimer::timeout, this, [this] {
        checkDayAndZone();
        armDayTimer();
    });
}

ModelLifecycle::~ModelLifecycle() = default;

ModelLifecycle::Steps ModelLifecycle::forModel(AppModel& model, AlarmScheduler* alarms) {
    Steps steps;
    steps.applyTimeZoneShift = [&model] {
        model.services().setZone(model.services().preferences().displayZone());
    };
    steps.loadSources = [&model] { model.sources().reload(); };
    steps.installSyncHandlers = [&model] {
        TaskScheduler* gui = &model.services().scheduler();
        // The engine calls these on its worker threads; the model is touched only on the GUI
        // thread.
        model.services().engine().setHandlers(
            [gui, &model](const SyncProgress& progress) {
                gui->post([&model, progress] {
                    model.sources().setProgress(progress);
                    model.sources().reload();
                });
            },
            [gui, &model] { gui->post([&model] { model.services().scheduleRebuild(false); }); });
    };
    steps.registerConnectors = [&model] { model.sources().registerConnectors(); };
    steps.syncAll = [&model](bool force) { model.sources().syncAll(force); };
    // Requested at the end of the current turn of the event loop: a rebuild holds the store for
    // its whole run, and the launch that is under way still reads the store (due alarms, the
    // visible days) before the panel's first paint. The rebuild still starts right away.
    steps.scheduleRebuild = [&model](bool immediately) {
        model.services().scheduler().post(
            [&model, immediately] { model.services().scheduleRebuild(immediately); });
    };
    steps.refreshDueAlarms = [alarms] {
        if (alarms != nullptr) {
            alarms->refreshDue();
        }
    };
    steps.refreshUpdate = [&model] { model.updates().refresh(); };
    steps.checkIn = [&model] { model.updates().checkIn(); };
    steps.now = [&model] { return model.services().now(); };
    steps.displayZone = [&model] { return model.services().zone(); };
    steps.systemZoneId = [] { return Calendar::current().zoneId(); };
    steps.reopenReplacedDatabase = [&model] { return model.reopenReplacedDatabase(); };
    return steps;
}

void ModelLifecycle::start() {
    if (started_) {
        return;
    }
    started_ = true;
    steps_.applyTimeZoneShift();
    steps_.loadSources();
    // Observers: the day and the system's zone as they are now.
    lastDay_ = DayKey::from(steps_.now(), steps_.displayZone());
    lastSystemZone_ = steps_.systemZoneId();
    armDayTimer();
    // The handlers go in before the first sync so its progress reaches the model.
    steps_.installSyncHandlers();
    steps_.registerConnectors();
    steps_.syncAll(true);
    // Shows what the store holds without waiting for the syncs; their data-changed calls
    // rebuild again.
    steps_.scheduleRebuild(true);
    steps_.refreshUpdate();
    tickTimer_.start();
    // The first check-in does not wait a minute for the first tick.
    steps_.checkIn();
}

void ModelLifecycle::storeReplaced() {
    if (!started_) {
        return; // the start wires whichever store is in use then
    }
    steps_.loadSources();
    steps_.installSyncHandlers();
    steps_.registerConnectors();
    steps_.syncAll(true);
    steps_.refreshDueAlarms();
}

void ModelLifecycle::tick() {
    if (steps_.reopenReplacedDatabase && steps_.reopenReplacedDatabase()) {
        steps_.installSyncHandlers();
        steps_.registerConnectors();
        steps_.scheduleRebuild(true);
    }
    steps_.syncAll(false);
    steps_.checkIn();
    checkDayAndZone();
    steps_.refreshDueAlarms();
}

void ModelLifecycle::checkDayAndZone() {
    const std::string systemZone = steps_.systemZoneId();
    if (systemZone != lastSystemZone_) {
        lastSystemZone_ = systemZone;
        steps_.applyTimeZoneShift();
        lastDay_ = DayKey::from(steps_.now(), steps_.displayZone());
        steps_.scheduleRebuild(false);
        armDayTimer();
        return;
    }
    const DayKey today = DayKey::from(steps_.now(), steps_.displayZone());
    if (today != lastDay_) {
        lastDay_ = today;
        steps_.scheduleRebuild(false);
    }
}

void ModelLifecycle::stop() {
    tickTimer_.stop();
    dayTimer_.stop();
    nextDayCheck_.reset();
}

void ModelLifecycle::armDayTimer() {
    const Instant now = steps_.now();
    const Calendar zone = steps_.displayZone();
    const Instant midnight = zone.startOfDay(zone.addDays(now, 1));
    const milliseconds wait = std::clamp(std::chrono::duration_cast<milliseconds>(midnight - now),
                                         milliseconds{0}, longestDaySleep);
    nextDayCheck_ = now + wait;
    dayTimer_.start(wait);
}

} // namespace harbinet
