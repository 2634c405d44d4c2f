// Answering alarms when about 950 are due at once, through the Alarms window as the user does:
// Dismiss All, Snooze All, and one Dismiss amid the others. Each answer is the write, the one
// reschedule and the list's update; between iterations the alarms are made due again (not
// timed). Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "App/Alarms/AlarmScheduler.h"
#include "App/Alarms/NotificationCenter.h"
#include "App/Model/AppModel.h"
#include "App/Preferences/Preferences.h"
#include "Features/Lists/AlarmListView.h"
#include "Features/Lists/ListRows.h"
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using namespace harbinet;

namespace {

constexpr int dueCount = 950;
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

struct Fixture {
    Fixture() {
        folder =
            std::filesystem::temp_directory_path() / ("harbinet-alarm-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        prefs = std::make_unique<Preferences>(QString::fromStdString((folder / "prefs.ini").string()));
        AppModel::Options options;
        options.databasePath = folder / "harbinet.db";
        options.fallbackFolder = folder;
        options.clock = [] { return fixedNow; };
        options.zone = zone();
        options.preferences = prefs.get();
        options.secrets = std::make_shared<MemorySecretStore>();
        options.holidayFolder = folder / "none";
        model = std::make_unique<AppModel>(std::move(options));

        // Alarms an hour before starts three seconds apart from 13:00: all fired by 13:00.
        std::vector<CalendarEvent> events;
        for (int i = 0; i < dueCount; ++i) {
            const Instant start = fixedNow + std::chrono::seconds{3 * i};
            CalendarEvent event("Call " + std::to_string(i), start, start + std::chrono::hours{1}, false);
            event.alarmMins = 60;
            events.push_back(std::move(event));
        }
        model->store().saveAll(events);
        CalendarStore::RebuildOptions rebuild;
        rebuild.window = CalendarStore::cacheWindow(fixedNow, zone());
        rebuild.timeZone = zone();
        model->store().rebuildInstances(rebuild);

        alarms = std::make_unique<AlarmScheduler>(*model, center, AlarmScheduler::Windows{});
        view = std::make_unique<AlarmListView>(*model, *alarms, AlarmListView::OpenEditor{});
        sqlite3_open_v2((folder / "harbinet.db").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Fixture() {
        sqlite3_close(raw);
        view.reset();
        alarms.reset();
        model.reset();
        prefs.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Every alarm due again, its row shown, and the freed rows gone.
    void makeAllDue() {
        sqlite3_exec(raw, "DELETE FROM alarms", nullptr, nullptr, nullptr);
        alarms->refreshDue();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void press(QWidget& within, const char* name) { within.findChild<QAbstractButton*>(name)->click(); }

    std::filesystem::path folder;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<AppModel> model;
    SilentCenter center;
    std::unique_ptr<AlarmScheduler> alarms;
    std::unique_ptr<AlarmListView> view;
    sqlite3* raw = nullptr;
};

// Made on first use, after the QApplication; dropped by main before the application ends.
std::unique_ptr<Fixture>& sharedFixture() {
    static std::unique_ptr<Fixture> shared;
    return shared;
}

Fixture& fixture() {
    if (!sharedFixture()) {
        sharedFixture() = std::make_unique<Fixture>();
    }
    return *sharedFixture();
}

void answerAll(benchmark::State& state, const char* button) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.makeAllDue();
        state.ResumeTiming();
        f.press(*f.view, button);
    }
    state.counters["alarms"] = dueCount;
}

void BM_DismissAll(benchmark::State& state) {
    answerAll(state, "dismissAll");
}

void BM_SnoozeAll(benchmark::State& state) {
    answerAll(state, "snoozeAll");
}

void BM_DismissOneOfAll(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.makeAllDue();
        QWidget* row = f.view->findChild<ListRows*>()->rows().at(dueCount / 2);
        state.ResumeTiming();
        f.press(*row, "dismiss");
    }
    state.counters["alarms"] = dueCount;
}

BENCHMARK(BM_DismissAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnoozeAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DismissOneOfAll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedFixture().reset();
    return 0;
}
