// The instance index rebuild of 10,000 events against its floor.
//
// The rebuild reads every event, category, source and calendar, expands them with the
// holidays of three countries over the index window and writes every row in one transaction.
// The floor is the least any rebuild could cost for the same output: the same rows, already
// made and bound straight from memory, inserted into an identical table (same schema, same
// indexes, same connection settings and page cache) with one prepared statement in one transaction. Both
// run in the same program on the same machine; the ratio of their medians is printed at the
// end. The target is a rebuild within twice the floor. The rebuild's time includes its DELETE
// of the previous rows; the floor's does not.
//
// Event mix (fixed seed): 7,000 series and 3,000 one-off events, starts spread over the five
// years before the window. Series: weekly (on one to three weekdays) and daily most, then
// monthly by weekday and by date, yearly, and last-weekday-of-month rules (BYSETPOS); about a
// third end by COUNT or UNTIL; one in ten carries exception dates. One event in ten is
// all-day; timed events live in Berlin or New York.
//
// BM_ExpandJunk times the builder alone (no database) over 10,000 hostile rows with the
// default limits: daily events lasting from year 1 to 2027, rows dated in year 99,999 or at
// the 64-bit limits, rules with a thousand set positions or filters that never match counted
// from year 1, hundreds of custom dates. It shows that such rows give a bounded index promptly.
#include "Holidays/HolidayLibrary.h"
#include "Instances/InstanceBuilder.h"
#include "Store/CalendarStore.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

namespace harbinet {
namespace {

namespace fs = std::filesystem;

constexpr int eventCount = 10000;
constexpr int seriesCount = 7000;

Instant utc(int y, int m, int d, int h = 0) {
    return Instant{date::sys_days{date::year{y} / m / d}} + std::chrono::hours{h};
}

std::string dayText(Instant t) {
    return DayKey::utc(t).text();
}

// One fixture for both benchmarks: the store with its events and the floor's rows.
struct Fixture {
    fs::path folder;
    std::unique_ptr<CalendarStore> store;
    CalendarStore::RebuildOptions options;
    std::vector<EventInstance> rows; // what a rebuild writes, for the floor
    std::vector<std::string> joinedCategories;
    std::vector<std::int32_t> lastDays;
    sqlite3* floorDb = nullptr;

    std::vector<double> rebuildSeconds;
    std::vector<double> floorSeconds;

    Fixture() {
        // HBT_BENCH_DIR picks the file system (for example /dev/shm to take the disk out).
        const char* base = std::getenv("HBT_BENCH_DIR");
        folder = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                 ("harbinet-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        store = std::make_unique<CalendarStore>(folder / "rebuild.db");

        const Calendar berlin = *Calendar::named("Europe/Berlin");
        options.timeZone = berlin;
        options.window = CalendarStore::cacheWindow(utc(2026, 6, 15, 10), berlin);
        const fs::path holidays = fs::path(__FILE__).parent_path().parent_path() / "Resources" / "Holidays";
        options.holidays = holidayLibrary::instances({"US", "Germany", "Japan"}, holidays,
                                                     options.window.start - std::chrono::days{60},
                                                     options.window.end + std::chrono::days{60});
        options.emoji = [](const std::string& subject, const std::string& activityType) -> std::string {
            if (activityType.rfind("Call", 0) == 0) {
                return "📞";
            }
            return subject.find("Gym") != std::string::npos ? "🏋" : "";
        };

        store->saveAll(makeEvents());
        const std::pair<const char*, const char*> palette[] = {{"Work", "2858A5"},
                                                               {"Home", "78D168"},
                                                               {"Gym", "E2620D"},
                                                               {"Family", "B5A1E2"},
                                                               {"Travel", "F9BA89"}};
        for (const auto& [name, color] : palette) {
            store->upsertCategory(name, color, 0);
        }

        // The rows a rebuild writes, in its order, for the floor.
        store->rebuildInstances(options);
        rows = store->instances(DayKey{0}, DayKey{99991231});
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        for (const auto& row : rows) {
            std::string joined;
            for (std::size_t i = 0; i < row.categories.size(); ++i) {
                joined += (i ? "\t" : "") + row.categories[i];
            }
            joinedCategories.push_back(std::move(joined));
            lastDays.push_back(row.lastDay(options.timeZone).value);
        }

        // An identical table: the same schema made by the store, opened like the store opens.
        { CalendarStore schemaOnly(folder / "floor.db"); }
        if (sqlite3_open_v2((folder / "floor.db").c_str(), &floorDb,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open the floor database");
        }
        sqlite3_busy_timeout(floorDb, 3000);
        exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
        // The page cache the rebuild gives its write (InstanceIndex.cpp).
        exec("PRAGMA cache_size = -131072");
    }

    ~Fixture() {
        sqlite3_close(floorDb);
        store.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void exec(const char* sql) {
        if (sqlite3_exec(floorDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(floorDb));
        }
    }

    std::vector<CalendarEvent> makeEvents() {
        std::mt19937 random(20240315);
        const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        const auto from = options.window.start - std::chrono::days{5 * 365};
        const auto span = std::chrono::duration_cast<std::chrono::hours>(options.window.start - from).count();
        static constexpr const char* days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
        static constexpr const char* categories[] = {"Work", "Home", "Gym", "Family", "Travel"};

        std::vector<CalendarEvent> events;
        events.reserve(eventCount);
        for (int i = 0; i < eventCount; ++i) {
            CalendarEvent e;
            e.subject = (i % 7 == 0 ? "Gym session " : "Project meeting about item ") + std::to_string(i);
            e.location = i % 3 == 0 ? "Room " + std::to_string(i % 40) : "";
            e.allDay = i % 10 == 0;
            Instant start = from + std::chrono::hours{std::uniform_int_distribution<long>(0, span)(random)};
            if (e.allDay) {
                start = DayKey::utc(start).noonUTC();
                e.start = start;
                e.end = start + std::chrono::days{pick(3)};
            } else {
                start = std::chrono::floor<std::chrono::hours>(start);
                e.start = start;
                e.end = start + std::chrono::minutes{30 * (1 + pick(4))};
                e.eventTZ = i % 4 == 0 ? "America/New_York" : "Europe/Berlin";
            }
            e.alarmMins = i % 2 == 0 ? 15 : -1;
            e.activityType = i % 9 == 0 ? "Call" : "";
            if (i % 5 != 0) {
                e.categories.push_back(categories[pick(5)]);
                if (i % 4 == 0) {
                    e.categories.push_back(categories[pick(5)]);
                }
            }

            if (i < seriesCount) {
                const int kind = pick(100);
                if (kind < 35) {
                    std::string byDay = days[pick(7)];
                    for (int extra = pick(3); extra > 0; --extra) {
                        byDay += std::string(",") + days[pick(7)];
                    }
                    e.rrule = "FREQ=WEEKLY;BYDAY=" + byDay + (pick(4) == 0 ? ";INTERVAL=2" : "");
                } else if (kind < 60) {
                    e.rrule = pick(3) == 0 ? "FREQ=DAILY;INTERVAL=2" : "FREQ=DAILY";
                } else if (kind < 72) {
                    e.rrule = "FREQ=MONTHLY;BYDAY=" + std::to_string(1 + pick(4)) + days[pick(7)];
                } else if (kind < 84) {
                    e.rrule = "FREQ=MONTHLY";
                } else if (kind < 93) {
                    e.rrule = "FREQ=YEARLY";
                } else {
                    e.rrule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1";
                }
                const int ending = pick(6);
                if (ending == 0) {
                    e.rrule += ";COUNT=" + std::to_string(10 + pick(200));
                } else if (ending == 1) {
                    e.rrule += ";UNTIL=" + dayText(start + std::chrono::days{30 + pick(5 * 365)});
                }
                if (i % 10 == 3) {
                    for (int k = 0; k < 3; ++k) {
                        e.exceptionDates.push_back(
                            dayText(options.window.start + std::chrono::days{pick(400)}));
                    }
                }
            }
            events.push_back(std::move(e));
        }
        return events;
    }

    void insertFloorRows() {
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt* stmt = nullptr;
        const char* sql =
            "INSERT INTO internal_events (eventId, startUTC, endUTC, displayDay, lastDay, isAllDay, subject, "
            "location, colorInt, emoji, multiCategory, isHoliday, isPrivate, completed, sourceId, hasAlarm, "
            "isRecurring, activityType, contacts)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?)";
        if (sqlite3_prepare_v2(floorDb, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(floorDb));
        }
        const auto text = [stmt](int i, const std::string& s) {
            sqlite3_bind_text64(stmt, i, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            sqlite3_bind_int64(stmt, 1, row.eventId);
            sqlite3_bind_int64(stmt, 2, millisSinceEpoch(row.start));
            sqlite3_bind_int64(stmt, 3, millisSinceEpoch(row.end));
            sqlite3_bind_int64(stmt, 4, row.displayDay.value);
            sqlite3_bind_int64(stmt, 5, lastDays[r]);
            sqlite3_bind_int64(stmt, 6, row.isAllDay);
            text(7, row.subject);
            text(8, row.location);
            if (row.colorInt) {
                sqlite3_bind_int64(stmt, 9, *row.colorInt);
            } else {
                sqlite3_bind_null(stmt, 9);
            }
            text(10, row.emoji);
            text(11, joinedCategories[r]);
            sqlite3_bind_int64(stmt, 12, row.isHoliday);
            sqlite3_bind_int64(stmt, 13, row.isPrivate);
            sqlite3_bind_int64(stmt, 14, row.completed);
            text(15, row.sourceId);
            sqlite3_bind_int64(stmt, 16, row.hasAlarm);
            sqlite3_bind_int64(stmt, 17, row.isRecurring);
            text(18, row.activityType);
            text(19, row.contacts);
            if (sqlite3_step(stmt) != SQLITE_DONE) {
                throw std::runtime_error(sqlite3_errmsg(floorDb));
            }
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        exec("COMMIT");
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_Floor(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        f.exec("DELETE FROM internal_events"); // not timed: the floor is the inserts alone
        const auto begin = std::chrono::steady_clock::now();
        f.insertFloorRows();
        const double elapsed = seconds(std::chrono::steady_clock::now() - begin);
        state.SetIterationTime(elapsed);
        f.floorSeconds.push_back(elapsed);
    }
    state.counters["rows"] = static_cast<double>(f.rows.size());
}

void BM_Rebuild(benchmark::State& state) {
    auto& f = fixture();
    std::int64_t written = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        written = f.store->rebuildInstances(f.options);
        const double elapsed = seconds(std::chrono::steady_clock::now() - begin);
        state.SetIterationTime(elapsed);
        f.rebuildSeconds.push_back(elapsed);
    }
    state.counters["rows"] = static_cast<double>(written);
    state.counters["events"] = eventCount;
}

// Ten kinds of hostile rows, a thousand of each.
std::vector<CalendarEvent> makeJunk() {
    std::string positions = "1";
    for (int i = 0; i < 1000; ++i) {
        positions += ",1";
    }
    std::vector<CalendarEvent> out;
    for (int i = 0; i < 10000; ++i) {
        CalendarEvent e;
        e.autoid = i + 1;
        e.subject = "Junk " + std::to_string(i);
        e.start = utc(1, 1, 1, 9) + std::chrono::minutes{i};
        e.end = utc(2027, 1, 1, 9);
        e.rrule = "FREQ=DAILY";
        switch (i % 10) {
        case 4:
            e.start = instantFromMillis(INT64_MAX - i);
            e.end = instantFromMillis(INT64_MIN + i);
            break;
        case 5:
            e.start = e.end = instantFromMillis(3093496444800000LL + i); // year 99,999
            break;
        case 6:
            e.rrule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=" + positions + ";COUNT=2000000000";
            e.end = e.start + std::chrono::hours{1};
            break;
        case 7:
            e.rrule.clear();
            e.end = e.start + std::chrono::hours{1};
            for (int day = 0; day < 300; ++day) {
                e.customDates.push_back(DayKey{20260101}.adding(day).text());
            }
            break;
        case 8:
            e.eventTZ = "Nowhere/Junk";
            e.start = utc(2020, 1, 1, 9);
            e.end = e.start - std::chrono::hours{24};
            break;
        case 9:
            e.rrule = "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;COUNT=5";
            break;
        default:
            break;
        }
        out.push_back(std::move(e));
    }
    return out;
}

void BM_ExpandJunk(benchmark::State& state) {
    const auto junk = makeJunk();
    const Calendar berlin = *Calendar::named("Europe/Berlin");
    const auto window = CalendarStore::cacheWindow(utc(2026, 6, 15, 10), berlin);
    std::size_t rows = 0;
    std::size_t cut = 0;
    for (auto _ : state) {
        rows = 0;
        cut = instanceBuilder::forEachInstance(junk, window, berlin, {"local"}, {}, {}, {}, {}, {},
                                               [&rows](const instanceBuilder::InstanceRow&) { ++rows; })
                  .size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["cut events"] = static_cast<double>(cut);
}

BENCHMARK(BM_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExpandJunk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Rebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace
} // namespace harbinet

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    auto& f = harbinet::fixture();
    const double floor = harbinet::median(f.floorSeconds);
    const double rebuild = harbinet::median(f.rebuildSeconds);
    std::printf("\n%zu events -> %zu rows (%zu holidays offered)\n",
                static_cast<std::size_t>(harbinet::eventCount), f.rows.size(), f.options.holidays.size());
    std::printf("floor   (median): %8.1f ms\n", floor * 1000.0);
    std::printf("rebuild (median): %8.1f ms\n", rebuild * 1000.0);
    if (floor > 0.0) {
        std::printf("ratio rebuild / floor: %.2f (target: at most 2.00)\n", rebuild / floor);
    }
    benchmark::Shutdown();
    return 0;
}
