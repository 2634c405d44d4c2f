// Answering alarms when 1,000 are due at once, through the Alarms window as the user does:
// Dismiss All, Snooze All, and one Dismiss or one Snooze amid the others, the last two also
// with 10 due (goal: one answer amid 1,000 within 2x of one amid 10). Each answer is the write,
// what follows it (the due list and the waiting notifications) and the list's update, laid out
// as the next turn of the event loop would; between iterations the alarms are made due again
// (not timed). Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "App/Alarms/AlarmScheduler.h"
#include "App/Alarms/NotificationCenter.h"
#include "App/Model/AppModel.h"
#include "App/Model/DueAlarms.h"
#include "App/Model/ModelServices.h"
#include "App/Preferences/Preferences.h"
#include "BenchmarkModel.h"
#include "Features/Lists/AlarmListView.h"
#include "Features/Lists/ListRows.h"
#include "Store/CalendarStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <utility>

using namespace harbinet;

namespace {

const Calendar& zone() {
    static const Calendar utc = Calendar::utc();
    return utc;
}
const Instant fixedNow = DayKey::from(2024, 3, 20).startIn(Calendar::utc()) + std::chrono::hours{13};

class SilentCenter final : public NotificationCenter {
public:
    bool isAvailable() const override { return false; }
    bool offersActions() const override { return false; }
    void post(const AlarmNotification&) override {}
    void setActionHandler(ActionHandler) override {}
};

struct Fixture : benchData::BenchmarkModel {
    explicit Fixture(int count)
        : BenchmarkModel("alarms-" + std::to_string(count), fixedNow, zone()), dueCount(count) {

        // Alarms an hour before starts three seconds apart from 13:00: all fired by 13:00.
        // (1,000 of them start within 50 minutes.)
        std::vector<CalendarEvent> events;
        for (int i = 0; i < dueCount; ++i) {
            const Instant start = fixedNow + std::chrono::seconds{3 * i};
            CalendarEvent event("Call " + std::to_string(i), start, start + std::chrono::hours{1}, false);
            event.alarmMins = 60;
            events.push_back(std::move(event));
        }
        model->services().store().saveAll(events);
        CalendarStore::RebuildOptions rebuild;
        rebuild.window = CalendarStore::cacheWindow(fixedNow, zone());
        rebuild.timeZone = zone();
        model->services().store().rebuildInstances(rebuild);

        alarms = std::make_unique<AlarmScheduler>(model->services(), model->alarms(), center,
                                                  AlarmScheduler::Windows{});
        view = std::make_unique<AlarmListView>(model->services(), model->alarms(), *alarms,
                                               AlarmListView::OpenEditor{});
        sqlite3_open_v2((folder / "harbinet.db").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Fixture() {
        sqlite3_close(raw);
        view.reset();
        alarms.reset();
    }

    // Every alarm due again, its row shown, and the freed rows gone.
    void makeAllDue() {
        sqlite3_exec(raw, "DELETE FROM alarms", nullptr, nullptr, nullptr);
        alarms->refreshDue();
        // Every row made, as scrolling through the list makes them.
        while (view->hasMore()) {
            view->showMore();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void press(QWidget& within, const char* name) { within.findChild<QAbstractButton*>(name)->click(); }

    // Delivers what the answer posted (the list's layout among it), as the event loop would.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int dueCount = 0;
    SilentCenter center;
    std::unique_ptr<AlarmScheduler> alarms;
    std::unique_ptr<AlarmListView> view;
    sqlite3* raw = nullptr;
};

// Made on first use, after the QApplication; dropped by main before the application ends.
std::map<int, std::unique_ptr<Fixture>>& fixtures() {
    static std::map<int, std::unique_ptr<Fixture>> shared;
    return shared;
}

Fixture& fixture(int dueCount) {
    std::unique_ptr<Fixture>& slot = fixtures()[dueCount];
    if (!slot) {
        slot = std::make_unique<Fixture>(dueCount);
    }
    return *slot;
}

void answerAll(benchmark::State& state, const char* button) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        f.makeAllDue();
        Fixture::settle();
        state.ResumeTiming();
        f.press(*f.view, button);
        Fixture::settle();
    }
    state.counters["alarms"] = f.dueCount;
}

void BM_DismissAll(benchmark::State& state) {
    answerAll(state, "dismissAll");
}

void BM_SnoozeAll(benchmark::State& state) {
    answerAll(state, "snoozeAll");
}

// One row's button pressed amid the others (the middle one).
void answerOne(benchmark::State& state, const char* button) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        f.makeAllDue();
        Fixture::settle();
        QWidget* row = f.view->findChild<ListRows*>()->rows().at(static_cast<std::size_t>(f.dueCount / 2));
        state.ResumeTiming();
        f.press(*row, button);
        Fixture::settle();
    }
    state.counters["alarms"] = f.dueCount;
}

void BM_DismissOne(benchmark::State& state) {
    answerOne(state, "dismiss");
}

void BM_SnoozeOne(benchmark::State& state) {
    answerOne(state, "snooze");
}

// Keeps each benchmark's real time per answer, then prints the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const auto iterations = static_cast<double>(run.iterations);
                perAnswer_[run.benchmark_name()] = {run.real_accumulated_time / iterations,
                                                    run.cpu_accumulated_time / iterations};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        for (const char* answer : {"BM_DismissOne", "BM_SnoozeOne"}) {
            const auto many = perAnswer_.find(std::string(answer) + "/1000");
            const auto few = perAnswer_.find(std::string(answer) + "/10");
            if (many != perAnswer_.end() && few != perAnswer_.end() && few->second.first > 0 &&
                few->second.second > 0) {
                // The CPU time too: on a busy machine the real time of a millisecond's work wavers.
                std::printf("%s: 1,000 due / 10 due: %.2fx real, %.2fx CPU   (goal <= 2x)\n", answer,
                            many->second.first / few->second.first, many->second.second / few->second.second);
            }
        }
    }

private:
    std::map<std::string, std::pair<double, double>> perAnswer_; // real, CPU seconds
};

BENCHMARK(BM_DismissAll)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnoozeAll)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DismissOne)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnoozeOne)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    fixtures().clear();
    return 0;
}
