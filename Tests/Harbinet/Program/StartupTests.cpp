// The start-up order (model start, observers, first sync, immediate rebuild, tick), the wiring
// of a store the model went back to after the fallback, the day and zone watch, the launch and quit sequence, and the render and self-test hand-over.
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Program/AppDelegate.h"
#include "Program/LaunchMode.h"
#include "Program/ModelLifecycle.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

struct LifecycleFixture {
    LifecycleFixture() {
        ModelLifecycle::Steps steps;
        steps.applyTimeZoneShift = [this] { log.push_back("apply zone"); };
        steps.loadSources = [this] { log.push_back("load sources"); };
        steps.installSyncHandlers = [this] { log.push_back("install sync handlers"); };
        steps.registerConnectors = [this] { log.push_back("register connectors"); };
        // The flag tells a forced sync from one limited to what is due: start and storeReplaced
        // pass true, tick passes false.
        steps.syncAll = [this](bool force) { log.push_back(force ? "sync all" : "sync due"); };
        steps.scheduleRebuild = [this](bool now) { log.push_back(now ? "rebuild now" : "rebuild later"); };
        steps.refreshDueAlarms = [this] { log.push_back("refresh alarms"); };
        steps.refreshUpdate = [this] { log.push_back("refresh update"); };
        steps.checkIn = [this] { log.push_back("check in"); };
        // Time is read through the fixture, so a test moves the clock by changing now and then
        // calling the check itself. Reads are not logged, which keeps the expected logs to
        // actions.
        steps.now = [this] { return now; };
        // Fixed to Berlin even when systemZone changes, so a new system zone can be tested without
        // also moving the local day.
        steps.displayZone = [] { return test::berlin(); };
        steps.systemZoneId = [this] { return systemZone; };
        steps.reopenReplacedDatabase = [this] {
            log.push_back("look at the database file");
            // Reading the flag also clears it, so one replacement is reported to one tick and the
            // following look finds nothing new.
            return std::exchange(databaseReplaced, false);
        };
        lifecycle = std::make_unique<ModelLifecycle>(std::move(steps));
    }

    // 2024-03-20 22:30 in Berlin (CET, UTC+1).
    Instant now = DayKey::from(2024, 3, 20).noonUTC() + 9h + 30min;
    std::string systemZone = "Europe/Berlin";
    bool databaseReplaced = false; // the next look finds the file replaced and opens the new one
    Log log;
    // Declared last and so destroyed first, while the log and the state its steps use still exist.
    std::unique_ptr<ModelLifecycle> lifecycle;
};

TEST(ModelStartup, StartsInOrderOnceAndTicks) {
    LifecycleFixture f;
    f.lifecycle->start();
    EXPECT_EQ(f.log, (Log{"apply zone", "load sources", "install sync handlers", "register connectors",
                          "sync all", "rebuild now", "refresh update", "check in"}));
    EXPECT_TRUE(f.lifecycle->isTicking());

    // A second start must do nothing, or the handlers and connectors would be installed twice.
    f.log.clear();
    f.lifecycle->start();
    EXPECT_TRUE(f.log.empty());

    // The look at the database file comes before the sync, so a tick does not sync through an
    // engine whose file has been replaced.
    f.lifecycle->tick();
    EXPECT_EQ(f.log, (Log{"look at the database file", "sync due", "check in", "refresh alarms"}));

    // A database file replaced while running: the new store's engine is wired as at the start
    // before the tick syncs anything.
    f.log.clear();
    f.databaseReplaced = true;
    f.lifecycle->tick();
    EXPECT_EQ(f.log, (Log{"look at the database file", "install sync handlers", "register connectors",
                          "rebuild now", "sync due", "check in", "refresh alarms"}));

    // Stopping ends the ticking and also empties the time of the next day check.
    f.lifecycle->stop();
    EXPECT_FALSE(f.lifecycle->isTicking());
    EXPECT_FALSE(f.lifecycle->nextDayCheck());
}

// The model left the fallback for the configured database: its new engine gets the handlers and
// the connectors, and its sources sync; before the start, the start does that itself.
TEST(ModelStartup, AStoreReplacedAfterTheStartIsWiredAsTheStartWiresItsStore) {
    LifecycleFixture f;
    // Before the start this must leave the log empty, otherwise the later start would repeat the
    // wiring.
    f.lifecycle->storeReplaced();
    EXPECT_TRUE(f.log.empty());
    f.lifecycle->start();
    f.log.clear();
    // Unlike the replacement found by a tick, this path reloads the sources and forces a sync.
    // Handlers and connectors still have to be in place before that sync.
    f.lifecycle->storeReplaced();
    EXPECT_EQ(f.log,
              (Log{"load sources", "install sync handlers", "register connectors", "sync all", "refresh alarms"}));
}

TEST(ModelStartup, ANewLocalDayRebuildsOnceAndANewSystemZoneAppliesTheZoneFirst) {
    LifecycleFixture f;
    f.lifecycle->start();
    // Midnight in Berlin is 23:00 UTC, an hour and a half away: the timer wakes after an hour.
    EXPECT_EQ(f.lifecycle->nextDayCheck(), f.now + 1h);
    f.log.clear();

    f.now += 1h; // 23:30 local, same day
    f.lifecycle->checkDayAndZone();
    EXPECT_TRUE(f.log.empty());

    // 22:30 UTC plus 31 minutes is 23:01 UTC, which is 00:01 in Berlin. Two checks give one
    // rebuild, because the first one remembers the new day.
    f.now += 31min; // 00:01 local on the 21st
    f.lifecycle->checkDayAndZone();
    f.lifecycle->checkDayAndZone();
    EXPECT_EQ(f.log, (Log{"rebuild later"}));

    f.log.clear();
    // The clock has not moved and the display zone is still Berlin, so the rebuild here comes from
    // the changed zone id alone. The shift is applied first so that the rebuild works with the new
    // zone.
    f.systemZone = "America/New_York";
    f.lifecycle->checkDayAndZone();
    EXPECT_EQ(f.log, (Log{"apply zone", "rebuild later"}));
}

struct DelegateFixture {
    DelegateFixture() : prefs(QString::fromStdString(dir.file("prefs.ini"))) {
        prefs.registerDefaults();
        AppDelegate::Services services;
        services.afterFirstPaint = [this](std::function<void()> action) {
            log.push_back("wait for first paint");
            afterPaint = std::move(action);
        };
        services.setUpTray = [this] { log.push_back("set up tray"); };
        services.startModel = [this] { log.push_back("start model"); };
        services.setUpAlarms = [this] { log.push_back("set up alarms"); };
        services.registerHotKey = [this](std::function<void()> action) {
            hotKeyAction = std::move(action);
            log.push_back("register hot key");
        };
        services.showCalendar = [this] {
            panelExists = panelVisible = true;
            log.push_back("show");
        };
        // Hiding leaves panelExists set: a hidden panel still has a frame to save, unlike one that
        // was never shown.
        services.hideCalendar = [this] {
            panelVisible = false;
            log.push_back("hide");
        };
        services.panelVisible = [this] { return panelVisible; };
        services.panelExists = [this] { return panelExists; };
        services.savePanelFrame = [this] { log.push_back("save frame"); };
        delegate = std::make_unique<AppDelegate>(prefs, std::move(services));
    }

    // Must stay above prefs, whose constructor takes a path inside this folder.
    test::TempDir dir;
    Preferences prefs;
    Log log;
    std::function<void()> hotKeyAction;
    std::function<void()> afterPaint;
    bool panelExists = false;
    bool panelVisible = false;
    std::unique_ptr<AppDelegate> delegate;
};

TEST(AppLaunch, ThePanelAsTheLastQuitTheCommandLineOrTheFirstLaunchSayThenTheRestAfterItsFirstPaint) {
    struct Case {
        std::optional<bool> calendarShowing; // none: never stored
        bool welcomeShown;
        bool showArgument;
        // How many "show" entries launch must log. One comes from a calendarShowing that is true
        // or was never stored, or from --show; another comes when the welcome has not been shown.
        // So stored false with no welcome yet gives 0 + 1 = 1.
        int shows;
    };
    const Case cases[] = {
        {std::nullopt, false, false, 2}, // first launch: shown, then brought forward again
        {true, true, false, 1},          {false, true, false, 0},
        {false, true, true, 1},          {false, false, false, 1},
    };
    for (const Case& c : cases) {
        DelegateFixture f;
        // A missing value is left unwritten, since never stored and stored false lead to different
        // launches.
        if (c.calendarShowing) {
            f.prefs.set(pref::calendarShowing, *c.calendarShowing);
        }
        if (c.welcomeShown) {
            f.prefs.set(pref::welcomeShown, true);
        }
        QStringList arguments{QStringLiteral("harbinet")};
        if (c.showArgument) {
            arguments << QStringLiteral("--show");
        }
        f.delegate->launch(arguments);
        // With shows at 2 this is show, show, wait for first paint; with 0 the wait stands alone.
        // Nothing else may run before the paint.
        Log expected(c.shows, "show");
        expected.push_back("wait for first paint");
        EXPECT_EQ(f.log, expected) << c.shows;

        f.log.clear();
        // Plays the first paint by running the kept action, which does the rest of the launch in a
        // fixed order whether or not the panel was shown.
        f.afterPaint();
        EXPECT_EQ(f.log, (Log{"set up tray", "start model", "set up alarms", "register hot key"}));
        EXPECT_TRUE(f.prefs.get(pref::welcomeShown));
    }
}

TEST(AppLaunch, HotKeyTogglesThePanelAndQuitRemembersWhetherItShowed) {
    DelegateFixture f;
    // These two values give the launch that shows nothing, so the panel does not exist yet at the
    // first willTerminate.
    f.prefs.set(pref::welcomeShown, true);
    f.prefs.set(pref::calendarShowing, false);
    f.delegate->launch({QStringLiteral("harbinet")});
    f.afterPaint();
    f.log.clear();

    // Never shown: nothing to save, and it was not showing.
    f.delegate->willTerminate();
    EXPECT_TRUE(f.log.empty());
    EXPECT_FALSE(f.prefs.get(pref::calendarShowing));

    // The same action shows the panel on the first press and hides it on the second, going by
    // panelVisible. The reopen then leaves it visible for the second willTerminate.
    f.hotKeyAction();
    f.hotKeyAction();
    f.delegate->reopen();
    EXPECT_EQ(f.log, (Log{"show", "hide", "show"}));

    f.log.clear();
    f.delegate->willTerminate();
    EXPECT_EQ(f.log, (Log{"save frame"}));
    EXPECT_TRUE(f.prefs.get(pref::calendarShowing));
}

TEST(LaunchModes, TheFirstSwitchWithAFolderIsAskedForAndNeedsADatabase) {
    using launchMode::Mode;
    using launchMode::Request;
    // Puts the program name first, as in a real argument list, so the switches start at index 1.
    const auto args = [](std::initializer_list<const char*> list) {
        QStringList out{QStringLiteral("harbinet")};
        for (const char* a : list) {
            out << QString::fromLatin1(a);
        }
        return out;
    };
    EXPECT_EQ(launchMode::requested(args({"--render", "/tmp/out"})), (Request{Mode::render, "/tmp/out"}));
    EXPECT_EQ(launchMode::requested(args({"--self-test", "/tmp/t"})), (Request{Mode::selfTest, "/tmp/t"}));
    // Between different switches the position does not decide: --render wins although it comes
    // second. When the same switch is repeated, the first folder is taken.
    EXPECT_EQ(launchMode::requested(args({"--self-test", "a", "--render", "b"})),
              (Request{Mode::render, "b"}));
    EXPECT_EQ(launchMode::requested(args({"--render", "out", "--render", "other"})),
              (Request{Mode::render, "out"}));
    // A switch with no folder after it is passed over, so the --self-test before it still counts.
    EXPECT_EQ(launchMode::requested(args({"--self-test", "t", "--render"})), (Request{Mode::selfTest, "t"}));
    EXPECT_FALSE(launchMode::requested(args({"--render"})));
    EXPECT_FALSE(launchMode::requested(args({"--show"})));

    const std::pair<Mode, std::string> cases[] = {
        {Mode::render, "--render needs HBT_DB_PATH\n"},
        {Mode::selfTest, "--self-test needs HBT_DB_PATH\n"},
    };
    // An unset database path and an empty one are refused alike, with exit code 2 and the message
    // on out, while err stays empty.
    for (const auto& [mode, text] : cases) {
        for (const std::optional<std::string>& db :
             {std::optional<std::string>(), std::optional<std::string>("")}) {
            std::ostringstream out;
            std::ostringstream err;
            int argc = 1;
            // A writable array, because argv holds pointers to non-const char and a string literal
            // would not convert.
            char name[] = "harbinet";
            char* argv[] = {name, nullptr};
            EXPECT_EQ(launchMode::run({mode, "/tmp/out"}, db, argc, argv, out, err), 2);
            EXPECT_EQ(out.str(), text);
            EXPECT_EQ(err.str(), "");
        }
    }
    EXPECT_TRUE(launchMode::asksToShow(args({"--show"})));
    // The switch has to match as a whole; sharing its beginning is not enough.
    EXPECT_FALSE(launchMode::asksToShow(args({"--shows"})));
}

} // namespace
} // namespace harbinet
