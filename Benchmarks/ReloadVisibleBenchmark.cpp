// reloadVisible for one month grid (42 days widened by a month on each side) over an instance
// index built for 10,000 events, beside a plain sqlite3 SELECT of the same rows: the model's
// cost above the read is the filtering, spreading over days and ordering.
#include "App/Model/AppModel.h"
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/VisibleDays.h"
#include "App/Preferences/Preferences.h"
#include "BenchmarkModel.h"
#include "Store/CalendarStore.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <random>
#include <sqlite3.h>

using namespace harbinet;

namespace {

const Instant fixedNow = DayKey::from(2024, 3, 15).noonUTC();

struct Fixture : benchData::BenchmarkModel {
    Fixture() : BenchmarkModel("reload", fixedNow, Calendar::utc()) {

        // 10,000 events over the index window: mostly one-hour meetings, some all-day and
        // multi-day, a few categories.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> dayOffset(-60, 420);
        std::uniform_int_distribution<int> hour(7, 19);
        std::vector<CalendarEvent> events;
        for (int i = 0; i < 10000; ++i) {
            const DayKey day = DayKey::utc(fixedNow).adding(dayOffset(random));
            const bool allDay = i % 10 == 0;
            CalendarEvent event("Meeting " + std::to_string(i),
                                allDay ? day.noonUTC()
                                       : day.startIn(Calendar::utc()) + std::chrono::hours{hour(random)},
                                {}, allDay);
            event.end = allDay ? day.adding(i % 3).noonUTC() : event.start + std::chrono::hours{1};
            event.categories = {i % 2 ? "Work" : "Home"};
            events.push_back(std::move(event));
        }
        model->services().store().saveAll(events);
        CalendarStore::RebuildOptions rebuild;
        rebuild.window = CalendarStore::cacheWindow(fixedNow, Calendar::utc());
        rebuild.timeZone = Calendar::utc();
        model->services().store().rebuildInstances(rebuild);
        grid = model->shownMonth().gridDays();
        range = visibleDays::readRange(grid, Calendar::utc());
    }
    std::vector<DayKey> grid;
    std::pair<DayKey, DayKey> range;
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_ReloadVisible(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.model->shownMonth().reloadVisible();
        benchmark::DoNotOptimize(f.model->shownMonth().visibleDays().size());
    }
    std::size_t entries = 0;
    std::size_t kept = 0;
    for (const auto& [day, summary] : f.model->shownMonth().visibleDays()) {
        entries += static_cast<std::size_t>(summary.count);
        kept += summary.first.size();
    }
    state.counters["dayEntries"] = static_cast<double>(entries);
    state.counters["keptRows"] = static_cast<double>(kept);
}

// The store's own read of the rows, without filters, spreading or ordering.
void BM_StoreRead(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.model->services().store().instances(f.range.first, f.range.second).size());
    }
}

// The same rows through sqlite3 directly: prepare, bind, step and read every column.
void BM_PlainSelect(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3* db = nullptr;
    sqlite3_open_v2((f.folder / "harbinet.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT * FROM internal_events WHERE displayDay <= ? AND lastDay >= ? "
                           "ORDER BY isAllDay DESC, startUTC, subject",
                           -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, f.range.second.value);
        sqlite3_bind_int64(statement, 2, f.range.first.value);
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_int64(statement, c));
                }
            }
            ++rows;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_ReloadVisible)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSelect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
