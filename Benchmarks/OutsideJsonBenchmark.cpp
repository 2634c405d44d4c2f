// The outside-JSON reader on wide answers: one list of N empty objects ("[{},{},...]"), the
// shape a hostile service used to make the reader quadratic, and a page of N event-like
// objects. Time must grow linearly: 80,000 objects may take about eight times as long as
// 10,000, never sixty-four. Reported per byte read (bytes_per_second).
#include "Util/OutsideJson.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace harbinet;

std::string emptyObjects(std::int64_t count) {
    std::string text = "[";
    for (std::int64_t i = 0; i < count; ++i) {
        text += i == 0 ? "{}" : ",{}";
    }
    return text + "]";
}

std::string eventPage(std::int64_t count) {
    std::string text = R"({"nextPageToken": "p2", "items": [)";
    for (std::int64_t i = 0; i < count; ++i) {
        text +=
            (i == 0 ? "" : ",") + std::string(R"({"id": "e)") + std::to_string(i) +
            R"(", "etag": "\"3\"", "summary": "Meeting [draft] {x}", "start": {"dateTime": "2026-03-15T10:00:00Z"},)"
            R"( "end": {"dateTime": "2026-03-15T11:00:00Z"}, "attendees": [{"email": "a@example.org"}]})";
    }
    return text + "]}";
}

void read(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto value = outsideJson::parse(text);
        if (!value) {
            state.SkipWithError("not read");
            return;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void EmptyObjects(benchmark::State& state) {
    read(state, emptyObjects(state.range(0)));
}

void EventPage(benchmark::State& state) {
    read(state, eventPage(state.range(0)));
}

} // namespace

BENCHMARK(EmptyObjects)->Arg(10'000)->Arg(80'000)->Unit(benchmark::kMillisecond);
BENCHMARK(EventPage)->Arg(10'000)->Arg(80'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
