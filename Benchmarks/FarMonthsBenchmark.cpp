// The months beyond the instance index's window, on an empty calendar and on the heavy one
// (10,000 events, 600 of them open-ended daily series), all in one run, as the user feels them on
// the GUI thread:
// - a walk of 24 months ahead from inside the window, one step every 250 ms (the event loop runs
//   between steps, so work done ahead of the user may finish): the mean and the slowest step;
// - a save on a month beyond the window, until it shows, and the two steps that follow it;
// - the panel's "Show holidays" button pressed, until the panel shows the change, and what the
//   button did before (a rebuild of the index);
// - the resident memory after a walk of 24 months ahead and back, each calendar in a process of
//   its own so neither inherits the other's heap.
// Prints the ratios of the heavy figures to the empty ones (goal: at most 2x).
#include "App/Model/AppModel.h"
#include "App/Model/EditScope.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "App/Month/AppMonthModel.h"
#include "App/Month/MonthContext.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "BenchmarkCalendars.h"
#include "BenchmarkModel.h"
#include "Features/Month/MonthWindowView.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "Store/CalendarStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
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
    ~Fixture() {
        view.reset();
        monthModel.reset();
        windows.reset();
    }

    void showView() {
        if (view) {
            return;
        }
        windows = std::make_unique<WindowManager>(*prefs);
        monthModel = std::make_unique<AppMonthModel>(*model);
        view = std::make_unique<MonthWindowView>(MonthContext{*monthModel, *prefs, *windows});
        view->resize(1000, 720);
        view->show();
        draw();
    }
    void draw() {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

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
    std::unique_ptr<WindowManager> windows;
    std::unique_ptr<AppMonthModel> monthModel;
    std::unique_ptr<MonthWindowView> view;
};

std::map<std::string, std::unique_ptr<Fixture>> fixtures;

Fixture& fixture(bool heavy) {
    const std::string name = heavy ? "far-heavy" : "far-empty";
    std::unique_ptr<Fixture>& slot = fixtures[name];
    if (!slot) {
        slot = std::make_unique<Fixture>(heavy, name);
    }
    return *slot;
}

// ---- A walk ahead beyond the window ---------------------------------------------------------

constexpr int walkSteps = 24;
constexpr int userPauseMs = 250;

void walkAhead(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    f.touchStore();
    f.goTo(10); // inside the window, four months before its end
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f.model->shownMonth().shiftMonth(1);
        benchmark::DoNotOptimize(f.model->services().revision());
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);
        idle(userPauseMs);
    }
    state.counters["slowestStepMs"] = slowest * 1e3;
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
    int step = 0;
    double saveSeconds = 0;
    for (auto _ : state) {
        const CalendarEvent original = event;
        const DayKey day = first.adding(1 + step++ % 2);
        event.start = day.startIn(Calendar::utc()) + std::chrono::hours{10};
        event.end = event.start + std::chrono::hours{1};
        QElapsedTimer timer;
        timer.start();
        f.model->editing().save(event, original, std::nullopt, EditScope::allEvents);
        QCoreApplication::sendPostedEvents();
        saveSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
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
    state.counters["saveAloneMs"] =
        state.iterations() > 0 ? saveSeconds * 1e3 / static_cast<double>(state.iterations()) : 0;
    f.goTo(0);
}

void BM_SaveFarEmpty(benchmark::State& state) {
    saveFar(state, false);
}
void BM_SaveFarHeavy(benchmark::State& state) {
    saveFar(state, true);
}

// ---- "Show holidays" ----------------------------------------------------------------------------

QAbstractButton* holidaysButton(QWidget& view) {
    for (auto* button : view.findChildren<QAbstractButton*>()) {
        if (button->toolTip().startsWith(QStringLiteral("Show holidays"))) {
            return button;
        }
    }
    return nullptr;
}

// The button pressed, until the rebuild it may ask for has ended and the panel is drawn again.
void toggleHolidays(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    f.showView();
    QAbstractButton* button = holidaysButton(*f.view);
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

// ---- Memory after a long walk ------------------------------------------------------------------

double residentAfterWalk(bool heavy) {
    Fixture f(heavy, heavy ? "walk-rss-heavy" : "walk-rss-empty");
    f.showView();
    for (int i = 1; i <= walkSteps; ++i) {
        f.monthModel->shiftMonth(1);
        f.draw();
        idle(20);
    }
    for (int i = 1; i <= walkSteps; ++i) {
        f.monthModel->shiftMonth(-1);
        f.draw();
        idle(20);
    }
    idle(500);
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
BENCHMARK(BM_ToggleHolidaysEmpty)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ToggleHolidaysHeavy)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ToggleHolidaysHeavyAsBefore)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    // Before this process builds anything: the children start from the same small heap.
    const double empty = inChild(false, argc, argv);
    const double heavy = inChild(true, argc, argv);

    QApplication app(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fixtures.clear();
    const RatioPair pairs[] = {{"BM_WalkAheadHeavy", "BM_WalkAheadEmpty", "(goal <= 2x)"},
                               {"BM_SaveFarHeavy", "BM_SaveFarEmpty", "(goal <= 2x)"},
                               {"BM_ToggleHolidaysHeavy", "BM_ToggleHolidaysEmpty", "(goal <= 2x)"},
                               {"BM_ToggleHolidaysHeavyAsBefore", "BM_ToggleHolidaysHeavy", "(before / after)"}};
    reporter.printRatios(pairs);
    const double* slowHeavy = reporter.counter("BM_WalkAheadHeavy", "slowestStepMs");
    const double* slowEmpty = reporter.counter("BM_WalkAheadEmpty", "slowestStepMs");
    if (slowHeavy != nullptr && slowEmpty != nullptr) {
        std::printf("slowest step of the walk: heavy %.1f ms, empty %.1f ms   (goal: no freeze over 100 ms)\n",
                    *slowHeavy, *slowEmpty);
    }
    std::printf("resident memory after 24 months ahead and back, panel shown: empty %.1f MiB, heavy %.1f MiB: "
                "%.2fx\n",
                empty, heavy, empty > 0 ? heavy / empty : 0.0);
    benchmark::Shutdown();
    return 0;
}
