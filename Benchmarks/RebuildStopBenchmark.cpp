// How long a rebuild of the heavier calendar (10,000 events, 600 open-ended daily series, some
// 700,000 index rows) takes to end once it is asked to stop, as when the application quits: the
// stop is asked a given time after the rebuild began, so it lands in the reads, the expansion,
// the writing of the rows or the making of the indexes over them. Each iteration's time is from
// the stop asked to the rebuild's thread done (goal: under 0.3 s wherever it lands). The
// counter `ranToItsEnd` counts the iterations whose rebuild ended before the stop was asked.
// Uses only the store, so the same program measures an older build of it.
#include "BenchmarkCalendars.h"
#include "Store/CalendarStore.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using namespace harbinet;
using namespace harbinet::benchData;

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
    Fixture() {
        folder =
            std::filesystem::temp_directory_path() / ("harbinet-stop-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        store = std::make_unique<CalendarStore>(folder / "harbinet.db");
        store->saveAll(events(Data::heavy));
        const Clock::time_point start = Clock::now();
        rows = store->rebuildInstances(rebuildOptions());
        rebuildSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ~Fixture() {
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<CalendarStore> store;
    std::int64_t rows = 0;
    double rebuildSeconds = 0;
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_StopDuringRebuildHeavy(benchmark::State& state) {
    Fixture& f = fixture();
    const auto delay = std::chrono::milliseconds{state.range(0)};
    int ranToItsEnd = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        CalendarStore::RebuildOptions options = rebuildOptions();
        options.stopRequested = [&stop] { return stop.load(std::memory_order_relaxed); };
        Clock::time_point ended;
        std::thread rebuild([&] {
            try {
                f.store->rebuildInstances(options);
            } catch (const CalendarStore::RebuildStopped&) {
            }
            ended = Clock::now();
        });
        std::this_thread::sleep_for(delay);
        const Clock::time_point asked = Clock::now();
        stop = true;
        rebuild.join();
        if (ended < asked) {
            ++ranToItsEnd;
        }
        state.SetIterationTime(std::max(0.0, std::chrono::duration<double>(ended - asked).count()));
    }
    state.counters["ranToItsEnd"] = ranToItsEnd;
    state.counters["indexRows"] = static_cast<double>(f.rows);
    state.counters["wholeRebuild_s"] = f.rebuildSeconds;
}

} // namespace

BENCHMARK(BM_StopDuringRebuildHeavy)
    ->DenseRange(0, 4000, 250)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
