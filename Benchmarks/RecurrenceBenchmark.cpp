// Expansion throughput of the recurrence expander against libical's icalrecur_iterator, over
// the instance index's window (two months back, fourteen months ahead) for a realistic mix of
// series: weekly and daily most, monthly by weekday and by date, yearly, last-weekday rules;
// one series in ten with exception dates; starts spread over the five years before the window.
//
// Before timing, both expansions of every series whose rule both read the RFC 5545 way are
// compared and any difference is printed. Yearly rules with an ordinal BYDAY and no BYMONTH
// are this system's own reading (the ordinal counts within the start's month) and are not
// compared. After timing, the occurrences per second of both and their ratio are printed.
#include "Recurrence/RecurrenceExpander.h"
#include "Util/Calendar.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <libical/ical.h>
#include <random>
#include <string>
#include <vector>

using namespace harbinet;

namespace {

struct Series {
    std::string rule;
    const char* zone;
    Instant start;
    double duration;
    std::vector<DayKey> exceptions;
    bool rfcComparable = true;
};

struct Window {
    Instant start;
    Instant end;
};

const char* kZones[] = {"Europe/Berlin", "America/New_York", "UTC", "Europe/London", "America/Los_Angeles"};
const char* kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

Instant utcDay(int y, unsigned m, unsigned d) {
    return Instant{date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch()};
}

// "Today" is 15 June 2025: the window runs from 15 April 2025 to 15 August 2026.
const Window kWindow{utcDay(2025, 4, 15), utcDay(2026, 8, 15)};

std::vector<Series> makeMix(std::size_t count) {
    std::mt19937 random(20250615);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Series> mix;
    for (std::size_t i = 0; i < count; ++i) {
        Series s;
        s.zone = kZones[pick(5)];
        const auto calendar = *Calendar::named(s.zone);
        // A start within the five years before the window, 07:00...19:45 local time.
        const auto day =
            DayKey::from(kWindow.start - std::chrono::hours{24 * (1 + pick(5 * 365))}, Calendar::utc());
        s.start = calendar.compose(
            LocalDateTime{day.year(), day.month(), day.day(), 7 + pick(13), 15 * pick(4), 0, 0});
        s.duration = 1800.0 * (1 + pick(4));
        const auto local = calendar.split(s.start);
        const int weekday = DayKey::from(local.year, local.month, local.day).weekday();
        const int nth = (local.day - 1) / 7 + 1;
        const int roll = pick(100);
        if (roll < 38) { // weekly: the start's weekday, sometimes one or two more, sometimes every other week
            s.rule = "FREQ=WEEKLY";
            if (pick(4) == 0) {
                s.rule += ";INTERVAL=2";
            }
            unsigned chosen = 1u << (weekday - 1);
            for (int extra = pick(3); extra > 0; --extra) {
                chosen |= 1u << ((weekday + pick(6)) % 7);
            }
            std::string days;
            for (int w = 0; w < 7; ++w) {
                if (chosen & (1u << w)) {
                    if (!days.empty()) {
                        days += ',';
                    }
                    days += kCodes[w];
                }
            }
            s.rule += ";BYDAY=" + days;
        } else if (roll < 55) { // daily
            s.rule = pick(3) == 0 ? "FREQ=DAILY;INTERVAL=" + std::to_string(2 + pick(3)) : "FREQ=DAILY";
        } else if (roll < 63) { // weekdays
            s.rule = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR";
            if (weekday == 1 || weekday == 7) {
                s.start += std::chrono::hours{24 * (weekday == 1 ? 1 : 2)};
            }
        } else if (roll < 73) { // monthly by weekday
            s.rule = "FREQ=MONTHLY;BYDAY=" + std::to_string(nth > 4 ? -1 : nth) + kCodes[weekday - 1];
            if (nth > 4) {
                s.rule = "FREQ=MONTHLY;BYDAY=-1" + std::string(kCodes[weekday - 1]);
            }
        } else if (roll < 83) { // monthly by date
            s.rule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(local.day);
        } else if (roll < 91) { // yearly
            s.rule = "FREQ=YEARLY";
            if (pick(3) == 0) {
                s.rule = "FREQ=YEARLY;BYDAY=" + std::to_string(nth > 4 ? -1 : nth) + kCodes[weekday - 1];
                s.rfcComparable = false; // the ordinal counts within the start's month here
            }
        } else { // last weekday of the month
            s.rule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1";
        }
        // Some series end: by COUNT or by an UNTIL instant in UTC (RFC 5545 with a zoned DTSTART).
        if (const int end = pick(10); end == 0) {
            s.rule += ";COUNT=" + std::to_string(10 + pick(400));
        } else if (end == 1) {
            const auto until =
                DayKey::from(kWindow.start + std::chrono::hours{24 * pick(400)}, Calendar::utc());
            s.rule += ";UNTIL=" + until.text() + "T235959Z";
        }
        if (pick(10) == 0) {
            for (int k = 0; k < 3; ++k) { // days inside the window, some of them occurrence days
                s.exceptions.push_back(
                    DayKey::from(kWindow.start + std::chrono::hours{24 * pick(480)}, calendar));
            }
            s.exceptions.push_back(DayKey::from(s.start + std::chrono::hours{24 * 7 * pick(300)}, calendar));
        }
        mix.push_back(std::move(s));
    }
    return mix;
}

struct Prepared {
    std::optional<RRule> rule;
    Calendar calendar;
    icalrecurrencetype icalRule;
    icaltimezone* icalZone;
};

std::vector<Prepared> prepare(const std::vector<Series>& mix) {
    std::vector<Prepared> out;
    for (const auto& s : mix) {
        icaltimezone* zone = std::string_view(s.zone) == "UTC" ? icaltimezone_get_utc_timezone()
                                                               : icaltimezone_get_builtin_timezone(s.zone);
        out.push_back(Prepared{rrule::parse(s.rule), *Calendar::named(s.zone),
                               icalrecurrencetype_from_string(s.rule.c_str()), zone});
    }
    return out;
}

std::vector<recurrenceExpander::Occurrence> ours(const Series& s, const Prepared& p) {
    return recurrenceExpander::occurrences(p.rule, s.start, s.duration, false, p.calendar, s.exceptions, {},
                                           kWindow.start, kWindow.end);
}

// libical as a calendar program uses it: an iterator from DTSTART in the event's zone, jumped
// to the window when the rule has no COUNT, exception dates removed, window test in UTC.
std::vector<recurrenceExpander::Occurrence> theirs(const Series& s, const Prepared& p) {
    std::vector<recurrenceExpander::Occurrence> out;
    const auto seconds = [](Instant t) { return static_cast<time_t>(wholeSecondsSinceEpoch(t)); };
    const icaltimetype dtstart = icaltime_from_timet_with_zone(seconds(s.start), 0, p.icalZone);
    icalrecur_iterator* it = icalrecur_iterator_new(p.icalRule, dtstart);
    if (it == nullptr) {
        return out;
    }
    if (p.icalRule.count == 0) {
        const auto from =
            kWindow.start - std::chrono::seconds{static_cast<long>(s.duration)} - std::chrono::hours{24};
        icalrecur_iterator_set_start(it, icaltime_from_timet_with_zone(seconds(from), 0, p.icalZone));
    }
    const time_t windowStart = seconds(kWindow.start);
    const time_t windowEnd = seconds(kWindow.end);
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it)) {
        const time_t at = icaltime_as_timet_with_zone(t, p.icalZone);
        if (at >= windowEnd) {
            break;
        }
        const DayKey key = DayKey::from(t.year, t.month, t.day);
        if (at + static_cast<time_t>(std::max(1.0, s.duration)) <= windowStart ||
            std::find(s.exceptions.begin(), s.exceptions.end(), key) != s.exceptions.end()) {
            continue;
        }
        out.push_back({instantFromMillis(static_cast<std::int64_t>(at) * 1000), key});
    }
    icalrecur_iterator_free(it);
    return out;
}

const std::vector<Series>& theMix() {
    static const std::vector<Series> mix = makeMix(2000);
    return mix;
}

const std::vector<Prepared>& thePrepared() {
    static const std::vector<Prepared> prepared = prepare(theMix());
    return prepared;
}

struct Throughput {
    double occurrences = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? occurrences / seconds : 0; }
};
Throughput oursMeasured;
Throughput theirsMeasured;

template <typename Expand> void run(benchmark::State& state, Expand expand, Throughput& measured) {
    const auto& mix = theMix();
    const auto& prepared = thePrepared();
    std::size_t total = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        std::size_t produced = 0;
        for (std::size_t i = 0; i < mix.size(); ++i) {
            const auto list = expand(mix[i], prepared[i]);
            produced += list.size();
            benchmark::DoNotOptimize(list.data());
        }
        measured.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        measured.occurrences += static_cast<double>(produced);
        total += produced;
    }
    state.counters["occurrences/s"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void BM_HarbinetExpander(benchmark::State& state) {
    run(state, ours, oursMeasured);
}
void BM_LibicalIterator(benchmark::State& state) {
    run(state, theirs, theirsMeasured);
}
BENCHMARK(BM_HarbinetExpander)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibicalIterator)->Unit(benchmark::kMillisecond);

// A series' age must not matter: a daily rule started twenty years ago costs about what one
// started last month costs.
void expandDaily(benchmark::State& state, Instant start) {
    const auto rule = rrule::parse("FREQ=DAILY");
    const auto berlin = *Calendar::named("Europe/Berlin");
    for (auto _ : state) {
        auto list = recurrenceExpander::occurrences(rule, start, 3600, false, berlin, {}, {}, kWindow.start,
                                                    kWindow.end);
        benchmark::DoNotOptimize(list.data());
    }
}
void BM_DailyStartedLastMonth(benchmark::State& state) {
    expandDaily(state, utcDay(2025, 3, 15) + std::chrono::hours{8});
}
void BM_DailyStartedTwentyYearsAgo(benchmark::State& state) {
    expandDaily(state, utcDay(2005, 3, 15) + std::chrono::hours{8});
}
BENCHMARK(BM_DailyStartedLastMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DailyStartedTwentyYearsAgo)->Unit(benchmark::kMicrosecond);

std::string describe(const recurrenceExpander::Occurrence& o) {
    return std::to_string(o.dayKey.value) + "@" + date::format("%FT%TZ", o.start);
}

// Prints every difference between the two expansions of the series both read the RFC way.
void compareBoth() {
    const auto& mix = theMix();
    const auto& prepared = thePrepared();
    std::size_t compared = 0;
    std::size_t differing = 0;
    std::size_t occurrences = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        if (!mix[i].rfcComparable) {
            continue;
        }
        ++compared;
        const auto a = ours(mix[i], prepared[i]);
        const auto b = theirs(mix[i], prepared[i]);
        occurrences += a.size();
        if (a == b) {
            continue;
        }
        ++differing;
        std::printf("DIFFERENCE %s (start %s, %s): %zu here, %zu in libical\n", mix[i].rule.c_str(),
                    date::format("%FT%TZ", mix[i].start).c_str(), mix[i].zone, a.size(), b.size());
        for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
            const std::string x = k < a.size() ? describe(a[k]) : "-";
            const std::string y = k < b.size() ? describe(b[k]) : "-";
            if (x != y) {
                std::printf("  first difference, #%zu: here %s, libical %s\n", k, x.c_str(), y.c_str());
                break;
            }
        }
        if (const auto& rule = prepared[i].rule; rule && rule->until && b.size() > a.size()) {
            if (const auto until = rrule::untilInstant(*rule->until, prepared[i].calendar);
                until && b.back().start > *until) {
                std::printf("  libical keeps a start after UNTIL %s (RFC 5545: UNTIL bounds the start)\n",
                            date::format("%FT%TZ", *until).c_str());
            }
        }
    }
    std::printf("Compared %zu of %zu series (%zu occurrences): %zu differ\n", compared, mix.size(),
                occurrences, differing);
}

} // namespace

int main(int argc, char** argv) {
    compareBoth();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (theirsMeasured.rate() > 0 && oursMeasured.rate() > 0) {
        std::printf("Occurrences per second: expander %.0f, libical %.0f; ratio %.2fx\n", oursMeasured.rate(),
                    theirsMeasured.rate(), oursMeasured.rate() / theirsMeasured.rate());
    }
    return 0;
}
