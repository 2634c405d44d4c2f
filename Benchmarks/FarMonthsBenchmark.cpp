// The months beyond the instance index's window, on an empty calendar and on the heavy one
// (10,000 events, 600 of them open-ended daily series), all in one run, as the user feels them on
// the GUI thread:
// - a walk of 24 months ahead from inside the window, one step every 250 ms (the event loop runs
//   between steps, so work done ahead of the user may finish): the median and the slowest step,
//   and the longest the event loop did not answer between steps;
// - a save on a month beyond the window, until it shows, and the two steps that follow it
//   (counters: until it shows, and the save's own call before the reload it posts);
// - the whole list of a day beyond the window whose month is not built yet;
// - the panel's "Show holidays" button pressed, until the panel shows the change, and what the
//   button did before (a rebuild of the index);
// - a first start before any index is written: until the shown month first has something to draw,
//   and until it shows its events;
// - the resident memory after a walk of 24 months ahead and back, each calendar in a process of
//   its own so neither inherits the other's heap.
// Prints the ratios of the heavy figures to the empty ones (goal: at most 2x).
#include "App/Model/AppModel.h"
#include "App/Model/DaySummaries.h"
#include "App/Model/EditScope.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "BenchmarkCalendars.h"
#include "BenchmarkModel.h"
#include "Platform/HeapRelease.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "ShownPanel.h"
#include "Store/CalendarStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace harbinet;
using namespace harbinet::benchData;

namespace {

// Runs the event loop for `ms` milliseconds, as the application does while the user looks.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Fixture : BenchmarkModel {
    Fixture(bool heavy, const std::string& name) : BenchmarkModel(name, fixedNow, Calendar::utc()) {
        if (heavy) {
            model->services().store().saveAll(events(Data::heavy));
        }
        model->services().store().rebuildInstances(rebuildOptions());
        QCoreApplication::sendPostedEvents();
        home = model->shownMonth().month();
        model->shownMonth().reloadVisible();
    }
    void showView() {
        if (!panel) {
            panel = std::make_unique<ShownPanel>(*model, *prefs);
        }
        panel->show();
    }
    void draw() { panel->draw(); }

    // Goes to `months` months from today's month without timing it, and lets the event loop run.
    void goTo(int months) {
        model->shownMonth().setMonth(Calendar::utc().addMonths(home, months));
        model->shownMonth().reloadVisible();
        idle(50);
    }

    // A change of the store far from every shown month: what was built beyond the window is stale.
    void touchStore() {
        CalendarEvent event("Far away", fixedNow - std::chrono::hours{24 * 900},
                            fixedNow - std::chrono::hours{24 * 900 - 1}, false);
        model->services().store().save(event);
        QCoreApplication::sendPostedEvents();
        idle(50);
    }

    Instant home{};
    std::unique_ptr<ShownPanel> panel;
};

FixturePerCalendar<Fixture> fixture("far");

// ---- A walk ahead beyond the window ---------------------------------------------------------

constexpr int walkSteps = 24;
constexpr int userPauseMs = 250;

// Runs the event loop for `ms` milliseconds with a timer asking every 10 ms, as a user's input
// would: returns the longest the loop took to answer beyond that (the longest freeze), in ms.
double idleWatched(int ms) {
    constexpr qint64 pingMs = 10;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer ping;
    ping.setTimerType(Qt::PreciseTimer);
    ping.setInterval(static_cast<int>(pingMs));
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last - pingMs);
        last = now;
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    clock.start();
    ping.start();
    loop.exec();
    return static_cast<double>(std::max(longest, clock.elapsed() - last - pingMs));
}

// One step a month ahead every 250 ms from inside the window, four months before its end, out
// to 20 months beyond it. Timed: the step itself on the GUI thread. Counters: the median and
// slowest step, and the longest the event loop did not answer between steps (what the work the
// steps left to the loop, such as months arriving from a worker, costs the user).
void walkAhead(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    f.touchStore();
    f.goTo(10); // inside the window, four months before its end
    std::vector<double> steps;
    double longestWait = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f.model->shownMonth().shiftMonth(1);
        benchmark::DoNotOptimize(f.model->services().revision());
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        steps.push_back(seconds * 1e3);
        longestWait = std::max(longestWait, idleWatched(userPauseMs));
    }
    std::sort(steps.begin(), steps.end());
    if (!steps.empty()) {
        state.counters["medianStepMs"] = steps[steps.size() / 2];
        state.counters["slowestStepMs"] = steps.back();
    }
    state.counters["longestFreezeBetweenMs"] = longestWait;
    f.goTo(0);
}

void BM_WalkAheadEmpty(benchmark::State& state) {
    walkAhead(state, false);
}
void BM_WalkAheadHeavy(benchmark::State& state) {
    walkAhead(state, true);
}

// ---- A save beyond the window ----------------------------------------------------------------

// A one-off event on the month sixteen ahead moved between two days until it shows, then a step
// to the next month and back, as the user goes on.
void saveFar(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    f.goTo(16);
    const DayKey first = f.model->shownMonth().gridDays().at(10);
    CalendarEvent event = f.model->editing().newEvent(first);
    event.subject = "Saved far ahead";
    event = f.model->services().store().save(event);
    f.model->services().store().ensureCategories(event.categories);
    QCoreApplication::sendPostedEvents();
    f.model->services().rebuildScheduler().waitIdle();
    QCoreApplication::sendPostedEvents();
    f.model->shownMonth().reloadVisible();
    // The user saves in a month they see: its rows have come (they may be built on a worker).
    for (int wait = 0; wait < 1000 && f.model->shownMonth().daySummary(first, 0).count == 0; ++wait) {
        idle(10);
    }
    int step = 0;
    double saveSeconds = 0;
    double writeSeconds = 0; // the save's call alone, before the reload it posts
    for (auto _ : state) {
        const CalendarEvent original = event;
        const DayKey day = first.adding(1 + step++ % 2);
        event.start = day.startIn(Calendar::utc()) + std::chrono::hours{10};
        event.end = event.start + std::chrono::hours{1};
        QElapsedTimer timer;
        timer.start();
        f.model->editing().save(event, original, std::nullopt, EditScope::allEvents);
        const qint64 saved = timer.nsecsElapsed();
        QCoreApplication::sendPostedEvents();
        saveSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        writeSeconds += static_cast<double>(saved) / 1e9;
        if (f.model->shownMonth().daySummary(day, 0).count == 0) {
            state.SkipWithError("the saved event is not shown");
            break;
        }
        f.model->shownMonth().shiftMonth(1);
        f.model->shownMonth().shiftMonth(-1);
        benchmark::DoNotOptimize(f.model->services().revision());
    }
    f.model->services().rebuildScheduler().waitIdle();
    QCoreApplication::sendPostedEvents();
    const double iterations = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
    state.counters["saveAloneMs"] = saveSeconds * 1e3 / iterations;
    state.counters["saveCallMs"] = writeSeconds * 1e3 / iterations;
    f.goTo(0);
}

void BM_SaveFarEmpty(benchmark::State& state) {
    saveFar(state, false);
}
void BM_SaveFarHeavy(benchmark::State& state) {
    saveFar(state, true);
}

// ---- A far day's whole list ------------------------------------------------------------------

// The whole list of a day beyond the window whose month is not built yet (the day view opened
// there, an overlap warning), on the GUI thread: a day of a month not asked for before each time.
void farDayList(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    f.goTo(0);
    const DayKey today = DayKey::from(fixedNow, Calendar::utc());
    int month = 40;
    for (auto _ : state) {
        const DayKey day = today.adding(month * 31);
        month += 2;
        benchmark::DoNotOptimize(f.model->shownMonth().instancesOn(day));
    }
    idle(50);
}

void BM_FarDayListEmpty(benchmark::State& state) {
    farDayList(state, false);
}
void BM_FarDayListHeavy(benchmark::State& state) {
    farDayList(state, true);
}

// ---- "Show holidays" ----------------------------------------------------------------------------

QAbstractButton* holidaysButton(QWidget& view) {
    for (auto* button : view.findChildren<QAbstractButton*>()) {
        // Its tip names what a press does: "Hide holidays" while they are shown.
        if (button->toolTip().endsWith(QStringLiteral(" holidays"))) {
            return button;
        }
    }
    return nullptr;
}

// The button pressed, until the rebuild it may ask for has ended and the panel is drawn again.
void toggleHolidays(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    f.showView();
    QAbstractButton* button = holidaysButton(f.panel->show());
    if (button == nullptr) {
        state.SkipWithError("no holidays button");
        return;
    }
    for (auto _ : state) {
        button->click();
        // The rebuild waits 150 ms for more requests before it starts; time the wait too.
        idle(0);
        QCoreApplication::sendPostedEvents();
        f.model->services().rebuildScheduler().waitIdle();
        QCoreApplication::sendPostedEvents();
        f.draw();
    }
    if (!f.prefs->get(pref::showHolidays)) {
        button->click();
        idle(200);
        f.model->services().rebuildScheduler().waitIdle();
        QCoreApplication::sendPostedEvents();
    }
}

// What the button did before the index kept the holidays whatever the switch: the preference
// toggled and a rebuild asked for, until it has ended and the panel is drawn again.
void BM_ToggleHolidaysHeavyAsBefore(benchmark::State& state) {
    Fixture& f = fixture(true);
    f.showView();
    for (auto _ : state) {
        f.prefs->toggle(pref::showHolidays);
        // The rebuild the button asked for, without its 150 ms wait for more requests.
        f.model->services().scheduleRebuild(true);
        idle(0);
        QCoreApplication::sendPostedEvents();
        f.model->services().rebuildScheduler().waitIdle();
        QCoreApplication::sendPostedEvents();
        f.draw();
    }
    f.prefs->set(pref::showHolidays, true);
    f.model->services().scheduleRebuild(true);
    f.model->services().rebuildScheduler().waitIdle();
    QCoreApplication::sendPostedEvents();
}

void BM_ToggleHolidaysEmpty(benchmark::State& state) {
    toggleHolidays(state, false);
}
void BM_ToggleHolidaysHeavy(benchmark::State& state) {
    toggleHolidays(state, true);
}

// ---- A first start before any index ----------------------------------------------------------

// A holiday file of our own (the benchmarks' models read holidays from a folder of their own):
// two days of the shown month, so an empty calendar has something to draw too.
void writeHolidays(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / "Holidays (Germany).txt");
    file << "Subject,StartDate,RRule,Subject Variations,Emoji\n"
            "Spring Day,3/20/2024,,,\n"
            "Market Day,3/8/2024,,,\n";
}

// The database as a first start finds it: the events, no index. Timed: from the start's
// rebuild asked for and the first reload, until the shown month first has something to draw
// (holidays or rows); counter: until it shows its events (the index written and read).
void blankStart(benchmark::State& state, bool heavy) {
    int run = 0;
    double drawnMs = 0;
    double eventsMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = std::make_unique<BenchmarkModel>(
            (heavy ? "blank-heavy-" : "blank-empty-") + std::to_string(run++), fixedNow, Calendar::utc());
        writeHolidays(start->folder / "none");
        start->prefs->set(pref::holidayCountries, QStringList{QStringLiteral("Germany")});
        if (heavy) {
            start->model->services().store().saveAll(events(Data::heavy));
        }
        QCoreApplication::sendPostedEvents();
        const auto somethingShown = [&] {
            const SummaryByDay& days = start->model->shownMonth().visibleDays();
            return std::any_of(days.begin(), days.end(),
                               [](const auto& day) { return day.second.count > 0; });
        };
        // The heavy month's events, from the index or built before it; the empty calendar has
        // none to show, and is complete once its index is written.
        const auto eventsShown = [&] {
            if (!heavy) {
                return start->model->services().store().indexState().has_value();
            }
            const SummaryByDay& days = start->model->shownMonth().visibleDays();
            return std::any_of(days.begin(), days.end(),
                               [](const auto& day) { return day.second.events > 0; });
        };
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        start->model->services().scheduleRebuild(true);
        start->model->shownMonth().reloadVisible();
        double drawn = -1;
        for (int wait = 0; wait < 3000 && (drawn < 0 || !eventsShown()); ++wait) {
            if (drawn < 0 && somethingShown()) {
                drawn = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            }
            if (drawn < 0 || !eventsShown()) {
                idle(2);
            }
        }
        const double complete = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        drawnMs += drawn;
        eventsMs += complete;
        start->model->services().rebuildScheduler().waitIdle();
        start.reset();
        state.ResumeTiming();
    }
    const double runs = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
    state.counters["firstDrawnMs"] = drawnMs / runs;
    state.counters["eventsShownMs"] = eventsMs / runs;
}

void BM_BlankStartEmpty(benchmark::State& state) {
    blankStart(state, false);
}
void BM_BlankStartHeavy(benchmark::State& state) {
    blankStart(state, true);
}

// ---- Memory after a long walk ------------------------------------------------------------------

double residentAfterWalk(bool heavy, bool leaveAfter = false) {
    Fixture f(heavy, heavy ? "walk-rss-heavy" : "walk-rss-empty");
    f.showView();
    for (int i = 1; i <= walkSteps; ++i) {
        f.panel->monthModel().shiftMonth(1);
        f.draw();
        idle(20);
    }
    for (int i = 1; i <= walkSteps; ++i) {
        f.panel->monthModel().shiftMonth(-1);
        f.draw();
        idle(20);
    }
    // Once the builds the walk asked for have ended (a loaded machine is still making them after
    // the last step), what stays.
    for (int waited = 0; waited < 60000 && f.model->shownMonth().builtMonths().building(); waited += 100) {
        idle(100);
    }
    idle(1000);
    if (leaveAfter) {
        // Nothing torn down: a heap profiler reports what the walk holds as never freed.
        std::printf("resident memory after the walk: %.1f MiB\n", residentMiB());
        std::fflush(stdout);
        ::_exit(0);
    }
    return residentMiB();
}

double inChild(bool heavy, int argc, char** argv) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        double value = -1;
        {
            QApplication app(argc, argv);
            value = residentAfterWalk(heavy);
        }
        const auto written = ::write(fds[1], &value, sizeof value);
        ::_exit(written == sizeof value ? 0 : 1);
    }
    ::close(fds[1]);
    double value = -1;
    if (::read(fds[0], &value, sizeof value) != sizeof value) {
        value = -1;
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return value;
}

} // namespace

BENCHMARK(BM_WalkAheadEmpty)->UseManualTime()->Iterations(walkSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAheadHeavy)->UseManualTime()->Iterations(walkSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFarEmpty)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_SaveFarHeavy)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FarDayListEmpty)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_FarDayListHeavy)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ToggleHolidaysEmpty)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ToggleHolidaysHeavy)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ToggleHolidaysHeavyAsBefore)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BlankStartEmpty)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BlankStartHeavy)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    heapRelease::mapLargeBlocksApart(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // `--walk-only=heavy` (or `=empty`): only the walk of the memory figure, in this process,
    // which then leaves at once, so a heap profiler reports what the walk holds as leaked.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--walk-only=", 0) == 0) {
            QApplication app(argc, argv);
            residentAfterWalk(arg.substr(12) == "heavy", true);
        }
    }
    benchmark::Initialize(&argc, argv);
    // Before this process builds anything: the children start from the same small heap.
    const double empty = inChild(false, argc, argv);
    const double heavy = inChild(true, argc, argv);

    QApplication app(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fixture.clear();
    const RatioPair pairs[] = {
        {"BM_WalkAheadHeavy", "BM_WalkAheadEmpty", "(goal <= 2x)"},
        {"BM_SaveFarHeavy", "BM_SaveFarEmpty", "(goal <= 2x)"},
        {"BM_FarDayListHeavy", "BM_FarDayListEmpty", "(goal <= 2x)"},
        {"BM_ToggleHolidaysHeavy", "BM_ToggleHolidaysEmpty", "(goal <= 2x)"},
        {"BM_ToggleHolidaysHeavyAsBefore", "BM_ToggleHolidaysHeavy", "(before / after)"},
        {"BM_BlankStartHeavy", "BM_BlankStartEmpty", "(until the events show)"}};
    reporter.printRatios(pairs);
    for (const char* counter : {"medianStepMs", "slowestStepMs", "longestFreezeBetweenMs"}) {
        const double* heavyValue = reporter.counter("BM_WalkAheadHeavy", counter);
        const double* emptyValue = reporter.counter("BM_WalkAheadEmpty", counter);
        if (heavyValue != nullptr && emptyValue != nullptr) {
            std::printf(
                "walk beyond the window, %s: heavy %.1f ms, empty %.1f ms   (goal: no freeze over 100 ms)\n",
                counter, *heavyValue, *emptyValue);
        }
    }
    for (const char* name : {"BM_BlankStartEmpty", "BM_BlankStartHeavy"}) {
        const double* drawn = reporter.counter(name, "firstDrawnMs");
        const double* complete = reporter.counter(name, "eventsShownMs");
        if (drawn != nullptr && complete != nullptr) {
            std::printf(
                "%s: month first drawn with something on it after %.1f ms, its events after %.1f ms\n", name,
                *drawn, *complete);
        }
    }
    std::printf(
        "resident memory after 24 months ahead and back, panel shown: empty %.1f MiB, heavy %.1f MiB: "
        "%.2fx\n",
        empty, heavy, empty > 0 ? heavy / empty : 0.0);
    benchmark::Shutdown();
    return 0;
}
