// One month step (the next month and back) with an empty database and with the heavier one
// (10,000 events, 600 of them open-ended daily series, hundreds of thousands of index rows), all
// in one run: the application model alone (each step reloads the visible days), the same while
// a rebuild of the index runs on another thread, and the model with the month panel's view
// drawn offscreen (cells and chips built, laid out and painted); steps beyond the index window,
// the first ones (days built from the events) and the next; a saved event until it shows, with
// the index updated for it and, as before, rebuilt whole; and the start-up rebuild when nothing
// changed, keeping the stored index and, as before, writing it again.
// Prints the ratios of the heavier steps to the empty ones (goal: at most 2x). Then the steady resident
// memory after the application's own rebuild, with the panel shown, for the heavier database and for 10,000
// plain events, each measured in a process of its own so neither inherits the other's heap
// (goal: at most 1.5x).
#include "App/Model/AppModel.h"
#include "App/Model/EditScope.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "App/Preferences/Preferences.h"
#include "BenchmarkCalendars.h"
#include "BenchmarkModel.h"
#include "Platform/HeapRelease.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "ShownPanel.h"
#include "Store/CalendarStore.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>

using namespace harbinet;
using namespace harbinet::benchData;

namespace {

// The application model over its own database in a temporary folder, with the month panel's
// view over it (built on demand).
struct Fixture : BenchmarkModel {
    Fixture(Data data, const std::string& name) : BenchmarkModel(name, fixedNow, Calendar::utc()) {
        if (data != Data::empty) {
            model->services().store().saveAll(events(data));
        }
    }
    Fixture(bool heavy, const std::string& name) : Fixture(heavy ? Data::heavy : Data::empty, name) {}

    void showView() {
        if (!panel) {
            panel = std::make_unique<ShownPanel>(*model, *prefs);
        }
        panel->show();
    }
    void draw() { panel->draw(); }

    std::unique_ptr<ShownPanel> panel;
    std::int64_t indexRows = 0;
};

// Built on first use, with the index built; main deletes them while the application object
// still exists.
FixturePerCalendar<Fixture> fixture("step", [](Fixture& made) {
    made.indexRows = made.model->services().store().rebuildInstances(rebuildOptions());
    made.model->shownMonth().reloadVisible();
});

void countRows(benchmark::State& state, Fixture& f) {
    state.counters["indexRows"] = static_cast<double>(f.indexRows);
}

void modelStep(benchmark::State& state, Fixture& f) {
    int direction = 1;
    for (auto _ : state) {
        f.model->shownMonth().shiftMonth(direction);
        direction = -direction;
        benchmark::DoNotOptimize(f.model->services().revision());
    }
    countRows(state, f);
}

// The step as the user sees it: the model moves a month, the grid and side months rebuild, and
// the view is laid out and drawn.
void viewStep(benchmark::State& state, Fixture& f) {
    f.showView();
    int direction = 1;
    for (auto _ : state) {
        f.panel->monthModel().shiftMonth(direction);
        direction = -direction;
        f.draw();
    }
    countRows(state, f);
}

void BM_ModelStepEmpty(benchmark::State& state) {
    modelStep(state, fixture(false));
}
void BM_ModelStepHeavy(benchmark::State& state) {
    modelStep(state, fixture(true));
}

// The same steps while the index is rebuilt over and over on another thread: a step must not
// wait for a rebuild.
void BM_ModelStepHeavyDuringRebuild(benchmark::State& state) {
    Fixture& f = fixture(true);
    std::atomic<bool> done{false};
    std::atomic<int> rebuilds{0};
    std::thread rebuilder([&] {
        auto options = rebuildOptions();
        options.stopRequested = [&] { return done.load(); };
        while (!done) {
            try {
                f.model->services().store().rebuildInstances(options);
                ++rebuilds;
            } catch (const CalendarStore::RebuildStopped&) {
            }
        }
    });
    modelStep(state, f);
    done = true;
    rebuilder.join();
    state.counters["rebuildsMeanwhile"] = rebuilds.load();
}

void BM_MonthStepEmpty(benchmark::State& state) {
    viewStep(state, fixture(false));
}
void BM_MonthStepHeavy(benchmark::State& state) {
    viewStep(state, fixture(true));
}

// Steps between the months sixteen and seventeen ahead, beyond the index window: their days are
// built on demand from the events (once, then kept until the index changes).
void modelStepOutside(benchmark::State& state, Fixture& f) {
    const Instant shown = f.model->shownMonth().month();
    f.model->shownMonth().setMonth(Calendar::utc().addMonths(shown, 16));
    f.model->shownMonth().reloadVisible();
    modelStep(state, f);
    f.model->shownMonth().setMonth(shown);
    f.model->shownMonth().reloadVisible();
}

void BM_ModelStepEmptyOutsideWindow(benchmark::State& state) {
    modelStepOutside(state, fixture(false));
}
void BM_ModelStepHeavyOutsideWindow(benchmark::State& state) {
    modelStepOutside(state, fixture(true));
}

// The first step onto months beyond the index window, where their days are built from the
// events: steps between the months sixteen and forty ahead, each beyond what the last built.
void modelFirstStepOutside(benchmark::State& state, Fixture& f) {
    const Instant shown = f.model->shownMonth().month();
    int months = 16;
    for (auto _ : state) {
        f.model->shownMonth().setMonth(Calendar::utc().addMonths(shown, months));
        f.model->shownMonth().reloadVisible();
        months = months == 16 ? 40 : 16;
        benchmark::DoNotOptimize(f.model->services().revision());
    }
    f.model->shownMonth().setMonth(shown);
    f.model->shownMonth().reloadVisible();
    countRows(state, f);
}

void BM_FirstStepOutsideWindowEmpty(benchmark::State& state) {
    modelFirstStepOutside(state, fixture(false));
}
void BM_FirstStepOutsideWindowHeavy(benchmark::State& state) {
    modelFirstStepOutside(state, fixture(true));
}

// The rebuild a start asks for when nothing changed since the index was written, until the
// visible days are read again: with the key the application passes, the stored index is kept;
// without it (as before), it is written again.
void startupRebuild(benchmark::State& state, bool keyed) {
    Fixture& f = fixture(true);
    CalendarStore::RebuildOptions options = rebuildOptions();
    if (keyed) {
        options.reuseKey = "benchmark";
    }
    f.model->services().store().rebuildInstances(options);
    QCoreApplication::sendPostedEvents();
    const std::uint64_t keptBefore = f.model->services().store().rebuildsReused();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.model->services().store().rebuildInstances(options));
        QCoreApplication::sendPostedEvents();
    }
    state.counters["kept"] = static_cast<double>(f.model->services().store().rebuildsReused() - keptBefore);
    countRows(state, f);
}

void BM_StartupRebuildHeavyKept(benchmark::State& state) {
    startupRebuild(state, true);
}
void BM_StartupRebuildHeavyWritten(benchmark::State& state) {
    startupRebuild(state, false);
}

// A one-off event on the shown month saved (moved between two days) until the visible days
// show it: the store updates the index for it in the save's transaction and the model reloads
// when told.
void saveShown(benchmark::State& state, Fixture& f) {
    const DayKey today = DayKey::from(fixedNow, Calendar::utc());
    // The steps before may have left another month shown.
    f.model->shownMonth().setMonth(Calendar::utc().startOfDay(fixedNow));
    f.model->shownMonth().reloadVisible();
    CalendarEvent event = f.model->editing().newEvent(today);
    event.subject = "Saved in the benchmark";
    event = f.model->services().store().save(event);
    // The new event's default category is stored and indexed first: a category added by a save
    // leaves the index to the rebuild that follows it, as the application does.
    f.model->services().store().ensureCategories(event.categories);
    f.model->services().store().rebuildInstances(rebuildOptions());
    QCoreApplication::sendPostedEvents();
    int step = 0;
    for (auto _ : state) {
        const CalendarEvent original = event;
        const DayKey day = today.adding(1 + step++ % 2);
        event.start = day.startIn(Calendar::utc()) + std::chrono::hours{10};
        event.end = event.start + std::chrono::hours{1};
        f.model->editing().save(event, original, std::nullopt, EditScope::allEvents);
        QCoreApplication::sendPostedEvents();
        if (f.model->shownMonth().daySummary(day, 0).count == 0) {
            state.SkipWithError("the saved event is not shown");
            break;
        }
    }
    f.model->services().rebuildScheduler().waitIdle();
    countRows(state, f);
}

void BM_SaveShownEmpty(benchmark::State& state) {
    saveShown(state, fixture(false));
}
void BM_SaveShownHeavy(benchmark::State& state) {
    saveShown(state, fixture(true));
}

// The same save as it was before the index followed it: the whole index rebuilt, then the reload.
void BM_SaveShownHeavyByRebuild(benchmark::State& state) {
    Fixture& f = fixture(true);
    CalendarEvent event = f.model->editing().newEvent(DayKey::from(fixedNow, Calendar::utc()));
    event = f.model->services().store().save(event);
    for (auto _ : state) {
        event.start += std::chrono::hours{24};
        event.end += std::chrono::hours{24};
        f.model->services().store().save(event);
        f.model->services().store().rebuildInstances(rebuildOptions());
        QCoreApplication::sendPostedEvents();
    }
    countRows(state, f);
}

// Keeps each benchmark's real time per step, then prints the ratios.
// The resident memory once the application's own rebuild (on its rebuild thread, as at
// start-up) has finished and the shown panel has taken the new index in; run in a child.
double steadyResidentAfterRebuild(Data data, const char* name) {
    Fixture f(data, name);
    f.showView();
    QEventLoop loop;
    QObject::connect(&f.model->services(), &ModelServices::rebuildFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    f.model->services().scheduleRebuild(true);
    loop.exec();
    // The rebuild's change notice reloads the visible days through the event queue.
    QCoreApplication::processEvents();
    f.draw();
    return residentMiB();
}

// Runs `measure` in a forked child (before this process has built anything big) and returns
// what it printed, or a negative value when the child failed.
double inChild(Data data, const char* name, int argc, char** argv) {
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
            value = steadyResidentAfterRebuild(data, name);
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

BENCHMARK(BM_ModelStepEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelStepHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelStepHeavyDuringRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthStepEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthStepHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelStepEmptyOutsideWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelStepHeavyOutsideWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveShownEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveShownHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveShownHeavyByRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstStepOutsideWindowEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStepOutsideWindowHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupRebuildHeavyKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupRebuildHeavyWritten)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    heapRelease::mapLargeBlocksApart(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    // Before this process builds anything: the children start from the same small heap.
    const double plain = inChild(Data::plain, "plain", argc, argv);
    const double heavy = inChild(Data::heavy, "heavy-rss", argc, argv);

    QApplication app(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fixture.clear();
    // The goal is the step as the user sees it; the model's own step reads nothing from an
    // empty index, so its ratio only shows where the time goes.
    const RatioPair pairs[] = {
        {"BM_ModelStepHeavy", "BM_ModelStepEmpty", "(model alone)"},
        {"BM_ModelStepHeavyDuringRebuild", "BM_ModelStepEmpty", "(model alone)"},
        {"BM_MonthStepHeavy", "BM_MonthStepEmpty", "(goal <= 2x)"},
        {"BM_ModelStepHeavyOutsideWindow", "BM_ModelStepHeavy", "(beyond the window / inside)"},
        {"BM_SaveShownHeavy", "BM_SaveShownEmpty", "(goal <= 2x)"},
        {"BM_SaveShownHeavyByRebuild", "BM_SaveShownHeavy", "(before / after)"},
        {"BM_FirstStepOutsideWindowHeavy", "BM_ModelStepHeavy",
         "(first step beyond the window / inside)"},
        {"BM_FirstStepOutsideWindowHeavy", "BM_FirstStepOutsideWindowEmpty", "(beyond the window)"},
        {"BM_StartupRebuildHeavyWritten", "BM_StartupRebuildHeavyKept", "(before / after)"},
    };
    reporter.printRatios(pairs);
    std::printf("steady resident memory after the rebuild, panel shown: 10,000 events %.1f MiB, "
                "heavier %.1f MiB: %.2fx   (goal <= 1.5x)\n",
                plain, heavy, plain > 0 ? heavy / plain : 0.0);
    benchmark::Shutdown();
    return 0;
}
