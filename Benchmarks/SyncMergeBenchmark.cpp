// Merge throughput of the sync engine: one sync of a source whose connector pulls 10,000
// events, into a database file in a fresh temporary folder. "FirstSync" inserts every event;
// "Resync" pulls the same 10,000 items again with new subjects, so every row is looked up,
// compared and updated under the stamp guard. Reported as events per second (items_per_second).
#include "Store/CalendarStore.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Engine/SyncEngine.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace harbinet;

constexpr int eventCount = 10'000;
const std::string sourceId = "bench";

// A connector that lists one calendar and pulls the same complete set of events every time.
class PullOnlyConnector final : public CalendarConnector {
public:
    explicit PullOnlyConnector(std::string subjectPrefix) : prefix_(std::move(subjectPrefix)) {}

    SourceKind kind() const override { return SourceKind::google; }
    bool canWrite() const override { return true; }
    std::vector<RemoteCalendar> listCalendars() override {
        return {RemoteCalendar{"cal", "Work", std::nullopt, false, true}};
    }
    PullResult pull(const SyncState&, const std::vector<SourceCalendar>&) override {
        PullResult result;
        result.isComplete = true;
        result.newState = {{"syncToken", "t1"}};
        const Instant base = instantFromMillis(1710496800000LL); // 15 March 2024 10:00 UTC
        result.changes.reserve(eventCount);
        for (int i = 0; i < eventCount; ++i) {
            RemoteEvent change;
            change.event.subject = prefix_ + " " + std::to_string(i);
            change.event.location = "Room " + std::to_string(i % 40);
            change.event.categories = {i % 3 == 0 ? "Work" : "Travel"};
            change.event.start = base + std::chrono::hours{i};
            change.event.end = change.event.start + std::chrono::minutes{45};
            change.event.externalId = "evt-" + std::to_string(i);
            change.event.calendarRemoteId = "cal";
            change.event.etag = "\"" + std::to_string(i) + "\"";
            if (i % 50 == 0) {
                change.event.rrule = "FREQ=WEEKLY;COUNT=10";
                change.event.exceptionDates = {"20240322"};
            }
            change.modified = base;
            result.changes.push_back(std::move(change));
        }
        return result;
    }
    std::vector<PushResult> push(const std::vector<CalendarEvent>&, const Lookup&, const Lookup& = {}) override {
        return {};
    }
    void signOut() override {}

private:
    std::string prefix_;
};

class ScratchDatabase {
public:
    ScratchDatabase() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("harbinet-bench-" + std::to_string(rd()) + std::to_string(rd()));
        store_ = std::make_unique<CalendarStore>(dir_ / "harbinet.db");
        store_->saveSource(Source(sourceId, SourceKind::google, "Bench", "", true, 15));
    }
    ~ScratchDatabase() {
        store_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    CalendarStore& store() { return *store_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<CalendarStore> store_;
};

void FirstSync(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<ScratchDatabase>();
        SyncEngine engine(db->store());
        engine.registerConnector(std::make_shared<PullOnlyConnector>("Meeting"), sourceId);
        state.ResumeTiming();

        benchmark::DoNotOptimize(engine.sync(sourceId));

        state.PauseTiming();
        if (db->store().eventCount() != eventCount) {
            state.SkipWithError("the merge did not store every event");
        }
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void Resync(benchmark::State& state) {
    ScratchDatabase db;
    SyncEngine engine(db.store());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.registerConnector(std::make_shared<PullOnlyConnector>("Round " + std::to_string(round++)),
                                 sourceId);
        if (round == 1) {
            engine.sync(sourceId); // the first round only fills the table
            engine.registerConnector(std::make_shared<PullOnlyConnector>("Round " + std::to_string(round++)),
                                     sourceId);
        }
        state.ResumeTiming();

        benchmark::DoNotOptimize(engine.sync(sourceId));
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

} // namespace

BENCHMARK(FirstSync)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Resync)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
