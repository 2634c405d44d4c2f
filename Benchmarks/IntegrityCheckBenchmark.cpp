// The cost of the store's integrity check (SQLite's quick_check, see CalendarStore.h) against
// opening the store, on the start-up benchmark's database of 10,000 events with its index
// written, and on the heavy variant with 600 open-ended daily series (about 300,000
// index rows).
//
// BM_Open opens the store as the application does before its first paint (and closes it);
// BM_OpenAndCheck adds the check, which reads every page of the file. The difference is what
// the check would add to the first paint, which is why the application runs it after. Both run
// with the file in the page cache, as after any earlier start; a cold cache costs more. The
// counter `fileMiB` gives the size of the file read.
//
// Event mix (fixed seed), as Benchmarks/generate-events.py writes it for the start-up
// benchmark: one-off events over two years around the window, one in eight all-day; 2.5 %
// weekly and 0.2 % daily series; with `heavy`, 600 daily series without end begun in the past
// year.
#include "Store/CalendarStore.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

namespace harbinet {
namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;

constexpr int eventCount = 10000;
const Instant now = DayKey::from(2026, 6, 15).noonUTC();

std::vector<CalendarEvent> makeEvents(bool heavy) {
    std::mt19937 random(20261216);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static constexpr const char* weekdays[] = {"MO", "TU", "WE", "TH", "FR"};
    const Instant firstDay = now - days{365};
    const int weekly = eventCount * 25 / 1000;
    const int daily = eventCount * 2 / 1000;
    const int openDaily = heavy ? 600 : 0;

    std::vector<CalendarEvent> events;
    events.reserve(eventCount);
    for (int i = 0; i < eventCount; ++i) {
        CalendarEvent e;
        e.subject = "Meeting about item " + std::to_string(i);
        e.eventTZ = "UTC";
        const Instant day = DayKey::utc(firstDay + days{pick(730)}).noonUTC() - hours{12};
        if (i < weekly) {
            e.start = day + minutes{15 * (32 + pick(40))};
            e.end = e.start + hours{1};
            e.rrule = std::string("FREQ=WEEKLY;BYDAY=") + weekdays[pick(5)] +
                      (pick(3) == 0 ? ";COUNT=" + std::to_string(5 + pick(55)) : "");
        } else if (i < weekly + daily) {
            e.start = day + minutes{15 * (28 + pick(12))};
            e.end = e.start + minutes{30};
            e.rrule = "FREQ=DAILY;COUNT=" + std::to_string(5 + pick(195));
        } else if (i < weekly + daily + openDaily) {
            e.start =
                DayKey::utc(firstDay + days{pick(300)}).noonUTC() - hours{12} + minutes{15 * (28 + pick(48))};
            e.end = e.start + hours{1};
            e.rrule = "FREQ=DAILY";
        } else if (pick(8) == 0) {
            e.allDay = true;
            e.start = day + hours{12};
            e.end = e.start + days{pick(3)};
        } else {
            e.start = day + minutes{15 * (28 + pick(52))};
            e.end = e.start + minutes{30 * (1 + pick(4))};
        }
        e.sourceId = "local";
        e.modifiedPC = now;
        events.push_back(std::move(e));
    }
    return events;
}

// One database per variant, written once and removed at exit.
struct Database {
    fs::path folder;
    fs::path file;
    double mebibytes = 0;

    explicit Database(bool heavy) {
        // HBT_BENCH_DIR picks the file system (for example /dev/shm to take the disk out).
        const char* base = std::getenv("HBT_BENCH_DIR");
        folder = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                 ("harbinet-integrity-" + std::to_string(::getpid()) + (heavy ? "-heavy" : ""));
        fs::create_directories(folder);
        file = folder / "harbinet.db";
        CalendarStore store(file);
        store.saveAll(makeEvents(heavy));
        CalendarStore::RebuildOptions options;
        options.window = CalendarStore::cacheWindow(now, Calendar::utc());
        store.rebuildInstances(options);
    }
    ~Database() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    double size() const { return static_cast<double>(fs::file_size(file)) / (1 << 20); }
};

Database& database(bool heavy) {
    static Database plain(false);
    if (!heavy) {
        return plain;
    }
    static Database withOpenSeries(true);
    return withOpenSeries;
}

void BM_Open(benchmark::State& state) {
    Database& db = database(state.range(0) != 0);
    for (auto _ : state) {
        CalendarStore store(db.file);
        benchmark::DoNotOptimize(store.isReadOnly());
    }
    state.counters["fileMiB"] = db.size();
}

void BM_OpenAndCheck(benchmark::State& state) {
    Database& db = database(state.range(0) != 0);
    for (auto _ : state) {
        CalendarStore store(db.file);
        store.checkIntegrity();
    }
    state.counters["fileMiB"] = db.size();
}

BENCHMARK(BM_Open)->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAndCheck)->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace harbinet

BENCHMARK_MAIN();
