// The model's background work once the application has launched: the start-up sequence, the
// day and time-zone watch, and the 60-second tick.
//
// `start` runs, in this order: the display zone is applied, the sources are loaded, the
// observers are installed (the store-changed observer that reloads the visible days is the
// model's own, installed when the model opened the store), the sync engine's handlers are
// installed and the connectors registered before the forced sync of every enabled source,
// then an immediate rebuild of the instance index is asked for, the stored update answer is
// shown, the tick timer starts and one update check-in starts without waiting for a tick.
//
// The desktop has no "day changed" or "system time zone changed" notification here, so both
// are watched: a timer set to the next local midnight (at most an hour ahead, so a suspend
// or a clock change is caught within the hour) and every tick compare the day and the
// system's zone with what they were. A new day asks for a debounced rebuild; a new system zone
// applies the display zone again first.
//
// The steps are functions so the order can be checked with fakes; `forModel` gives the real
// ones. Everything runs on the GUI thread.
#pragma once

#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace harbinet {

class AlarmScheduler;
class AppModel;

class ModelLifecycle final : public QObject {
    Q_OBJECT

public:
    struct Steps {
        std::function<void()> applyTimeZoneShift; // the display zone from the preferences
        std::function<void()> loadSources;
        std::function<void()> installSyncHandlers; // progress and data-changed of the engine
        std::function<void()> registerConnectors;
        std::function<void(bool force)> syncAll;
        std::function<void(bool immediately)> scheduleRebuild;
        std::function<void()> refreshDueAlarms;
        std::function<void()> refreshUpdate; // the stored update answer into the model
        std::function<void()> checkIn;       // the daily update check-in (returns at once)
        std::function<Instant()> now;
        std::function<Calendar()> displayZone;
        std::function<std::string()> systemZoneId; // the zone the system is set to now
        // The database file was replaced: true when the model moved to the one now in its
        // place, whose engine then gets the handlers and connectors as at the start.
        std::function<bool()> reopenReplacedDatabase;
    };

    static constexpr std::chrono::seconds tickInterval{60};

    explicit ModelLifecycle(Steps steps, QObject* parent = nullptr);
    ~ModelLifecycle() override;
    ModelLifecycle(const ModelLifecycle&) = delete;
    ModelLifecycle& operator=(const ModelLifecycle&) = delete;

    // The steps over the application's model and alarm scheduler.
    static Steps forModel(AppModel& model, AlarmScheduler* alarms);

    // Once, after launching; a second call does nothing.
    void start();
    // The work of one timer tick: look at the database file (a replaced one is opened again
    // first), sync the due sources, the daily update check-in, look at the day and the zone,
    // refresh the due alarms.
    void tick();
    // Compares the day and the system's zone with the last look and reacts to a change.
    void checkDayAndZone();
    // The model went from the fallback back to the configured database (a new store and
    // engine): loads its sources, installs the engine's handlers and the connectors again and
    // syncs every enabled source, as `start` does. Nothing before the start.
    void storeReplaced();
    // Stops the timers (at quit).
    void stop();

    bool isStarted() const { return started_; }
    bool isTicking() const { return tickTimer_.isActive(); }
    // When the midnight timer fires next; none when it is not set.
    std::optional<Instant> nextDayCheck() const { return nextDayCheck_; }

private:
    void armDayTimer();

    Steps steps_;
    bool started_ = false;
    QTimer tickTimer_;
    QTimer dayTimer_;
    std::optional<Instant> nextDayCheck_;
    DayKey lastDay_;
    std::string lastSystemZone_;
};

} // namespace harbinet
