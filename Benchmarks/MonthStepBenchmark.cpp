// One month step of the application model (the next month and back, each reloading the visible
// days) with an empty database, with the heavier one (10,000 events, 600 of them open-ended
// daily series, hundreds of thousands of index rows), and with the heavier one while a rebuild
// of its index runs on another thread, all in one run. Prints the ratios of the heavier steps to
// the empty one (goal: at most 2x), and the resident memory after each database's rebuild.
#include "App/Model/AppModel.h"
#include "App/Preferences/Preferences.h"
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

using namespace harbinet;

namespace {

const Instant fixedNow = DayKey::from(2024, 3, 15).noonUTC();

// Resident memory of this process in MiB, from /proc.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::vector<CalendarEvent> heavyEvents() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> dayOffset(-60, 420);
    std::uniform_int_distribution<int> hour(7, 19);
    std::vector<CalendarEvent> events;
    for (int i = 0; i < 10000; ++i) {
        const bool openDaily = i < 600;
        const DayKey day = DayKey::utc(fixedNow).adding(openDaily ? -400 + i % 300 : dayOffset(random));
        const bool allDay = !openDaily && i % 10 == 0;
        CalendarEvent event("Meeting " + std::to_string(i),
                            allDay ? day.noonUTC()
                                   : day.startIn(Calendar::utc()) + std::chrono::hours{hour(random)},
                            {}, allDay);
        event.end = allDay ? day.adding(i % 3).noonUTC() : event.start + std::chrono::hours{1};
        event.categories = {i % 2 ? "Work" : "Home"};
        if (openDaily) {
            event.rrule = "FREQ=DAILY";
        }
        events.push_back(std::move(event));
    }
    return events;
}

CalendarStore::RebuildOptions rebuildOptions() {
    CalendarStore::RebuildOptions rebuild;
    rebuild.window = CalendarStore::cacheWindow(fixedNow, Calendar::utc());
    rebuild.timeZone = Calendar::utc();
    return rebuild;
}

struct Fixture {
    explicit Fixture(bool heavy) {
        folder = std::filesystem::temp_directory_path() /
                 ("harbinet-bench-" + std::to_string(::getpid()) + (heavy ? "-heavy" : "-empty"));
        std::filesystem::create_directories(folder);
        prefs = std::make_unique<Preferences>(QString::fromStdString((folder / "prefs.ini").string()));
        AppModel::Options options;
        options.databasePath = folder / "harbinet.db";
        options.fallbackFolder = folder;
        options.clock = [] { return fixedNow; };
        options.zone = Calendar::utc();
        options.preferences = prefs.get();
        options.secrets = std::make_shared<MemorySecretStore>();
        options.holidayFolder = folder / "none";
        model = std::make_unique<AppModel>(std::move(options));
        if (heavy) {
            model->store().saveAll(heavyEvents());
        }
        indexRows = model->store().rebuildInstances(rebuildOptions());
        ::malloc_trim(0);
        residentAfterRebuild = residentMiB();
        model->reloadVisible();
    }
    ~Fixture() {
        model.reset();
        prefs.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<AppModel> model;
    std::int64_t indexRows = 0;
    double residentAfterRebuild = 0;
};

Fixture& fixture(bool heavy) {
    static Fixture empty(false);
    static Fixture full(true);
    return heavy ? full : empty;
}

void step(benchmark::State& state, Fixture& f) {
    int direction = 1;
    for (auto _ : state) {
        f.model->shiftMonth(direction);
        direction = -direction;
        benchmark::DoNotOptimize(f.model->instancesByDay().size());
    }
    std::size_t entries = 0;
    for (const auto& [day, list] : f.model->instancesByDay()) {
        entries += list.size();
    }
    state.counters["dayEntries"] = static_cast<double>(entries);
    state.counters["indexRows"] = static_cast<double>(f.indexRows);
    state.counters["rssAfterRebuildMiB"] = f.residentAfterRebuild;
}

void BM_MonthStepEmpty(benchmark::State& state) {
    step(state, fixture(false));
}
void BM_MonthStepHeavy(benchmark::State& state) {
    step(state, fixture(true));
}

// The same steps while the index is rebuilt over and over on another thread: a step must not
// wait for a rebuild.
void BM_MonthStepHeavyDuringRebuild(benchmark::State& state) {
    Fixture& f = fixture(true);
    std::atomic<bool> done{false};
    std::atomic<int> rebuilds{0};
    std::thread rebuilder([&] {
        auto options = rebuildOptions();
        options.stopRequested = [&] { return done.load(); };
        while (!done) {
            try {
                f.model->store().rebuildInstances(options);
                ++rebuilds;
            } catch (const CalendarStore::RebuildStopped&) {
            }
        }
    });
    step(state, f);
    done = true;
    rebuilder.join();
    state.counters["rebuildsMeanwhile"] = rebuilds.load();
}

// Keeps each benchmark's real time per step, then prints the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                perStep_[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        const auto empty = perStep_.find("BM_MonthStepEmpty");
        if (empty == perStep_.end() || empty->second <= 0) {
            return;
        }
        for (const char* name : {"BM_MonthStepHeavy", "BM_MonthStepHeavyDuringRebuild"}) {
            if (const auto it = perStep_.find(name); it != perStep_.end()) {
                std::printf("%s / BM_MonthStepEmpty: %.2fx   (goal <= 2x)\n", name,
                            it->second / empty->second);
            }
        }
    }

private:
    std::map<std::string, double> perStep_;
};

} // namespace

BENCHMARK(BM_MonthStepEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthStepHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthStepHeavyDuringRebuild)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    std::printf("resident memory after the rebuild: empty %.1f MiB, heavier %.1f MiB\n",
                fixture(false).residentAfterRebuild, fixture(true).residentAfterRebuild);
    benchmark::Shutdown();
    return 0;
}
