// Reads arbitrary RRULE text, writes it back, and expands it for a start, zone, window and
// occurrence limit taken from the input's first bytes. Any crash, sanitizer report, time-out or
// broken invariant is a finding: the written text must read again; every list must be within
// its range and free of repeats; occurrences must be ordered, touch the window and stay within
// the limit; a start outside the years 1...9999 must give none.
#include "Recurrence/RRule.h"
#include "Recurrence/RecurrenceExpander.h"
#include "Recurrence/RepeatKind.h"
#include "Util/Calendar.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>

using namespace harbinet;

namespace {

constexpr std::size_t kHeader = 12;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

const Calendar& zoneFor(std::uint8_t byte) {
    static const Calendar zones[] = {
        Calendar::utc(),
        *Calendar::named("America/New_York"),
        *Calendar::named("Europe/Berlin"),
        *Calendar::named("Australia/Lord_Howe"), // 30-minute daylight-saving shift
        *Calendar::named("Pacific/Apia"),        // skipped 30 December 2011 entirely
        *Calendar::named("America/Santiago"),    // midnight skipped in spring
    };
    return zones[byte % std::size(zones)];
}

template <typename T> void checkUnique(const std::vector<T>& items) {
    std::vector<T> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    check(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
}

void checkLists(const RRule& rule) {
    check(rule.byDay.size() <= 749 && rule.byMonthDay.size() <= 62 && rule.byYearDay.size() <= 732 &&
          rule.byMonth.size() <= 12 && rule.bySetPos.size() <= 732);
    std::set<std::pair<int, int>> days;
    for (const auto& w : rule.byDay) {
        check(days.insert({w.ordinal, w.weekday}).second);
    }
    for (auto n : rule.bySetPos) {
        check(n != 0 && n >= -366 && n <= 366);
    }
    checkUnique(rule.byMonthDay);
    checkUnique(rule.byYearDay);
    checkUnique(rule.byMonth);
    checkUnique(rule.bySetPos);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// The start, by mode: 1990...2040 in steps of about a day and a quarter hour; anywhere in the
// years 1...9999; or any 64-bit count of milliseconds.
std::int64_t startMillis(const std::uint8_t* data) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::int64_t>(data[at] | (data[at + 1] << 8));
    };
    switch (data[8] % 3) {
    case 0:
        return 631152000000LL + u16(0) * 27 * 3600 * 1000 + data[2] * 900 * 1000LL;
    case 1: {
        const std::int64_t spread = (u16(0) << 16 | u16(10)) % (10000LL * 366 * 24);
        return -62135596800000LL + spread * 3600 * 1000 + data[2] * 900 * 1000LL;
    }
    default: {
        const auto bits = static_cast<std::uint64_t>(u16(0)) << 48 |
                          static_cast<std::uint64_t>(u16(10)) << 32 |
                          static_cast<std::uint64_t>(data[2]) << 24;
        return static_cast<std::int64_t>(bits);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    const auto rule = rrule::parse(text);
    if (rule) {
        checkLists(*rule);
        const auto written = rrule::text(*rule);
        const auto again = rrule::parse(written);
        check(again && again->frequency == rule->frequency &&
              rrule::text(*again) == rrule::text(*rrule::parse(rrule::text(*again))));
        (void)repeatKind::classify(rule);
    }

    // Window: up to 600 days, starting up to 40 years after the start (saturating at the
    // 64-bit limits, which the expander clamps to its years).
    const Instant start = instantFromMillis(startMillis(data));
    const Calendar& zone = zoneFor(data[3]);
    const bool allDay = (data[4] & 1) != 0;
    const std::int64_t dayMs = 86400000LL;
    const std::int64_t offsetDays = static_cast<std::int64_t>(data[5] | (data[6] << 8)) % 14600 - 30;
    const std::int64_t windowStartMs = saturatingAdd(millisSinceEpoch(start), offsetDays * dayMs);
    const Instant windowStart = instantFromMillis(windowStartMs);
    const Instant windowEnd = instantFromMillis(saturatingAdd(windowStartMs, (1 + data[7] % 600) * dayMs));
    const double duration = (data[4] >> 1) * 1800.0 * (data[9] & 0x80 ? 100000.0 : 1.0);

    const DayKey startDay = DayKey::from(start, zone);
    const DayKey exceptions[] = {startDay.adding(data[6] % 8), startDay.adding(data[6] % 40)};
    const DayKey customs[] = {startDay.adding(-(data[2] % 5)), DayKey{20240230}, startDay.adding(data[7]),
                              DayKey{-9990101}, DayKey{99991231}};

    recurrenceExpander::Limits limits;
    if (const int limit = data[9] & 0x7F; limit != 0) {
        limits.maxOccurrences = static_cast<std::size_t>(limit);
    }
    const auto expansion = recurrenceExpander::expand(rule, start, duration, allDay, zone, exceptions,
                                                      customs, windowStart, windowEnd, limits);
    const auto& list = expansion.occurrences;
    check(list.size() <= limits.maxOccurrences);
    check(isSupported(start) || list.empty());
    for (std::size_t i = 0; i < list.size(); ++i) {
        check(!(i > 0 && list[i].start < list[i - 1].start) && list[i].start < windowEnd);
        // Local days of instants in the years 1...9999: 31 December of year 0 west of UTC,
        // 1 January 10000 east of it.
        check(list[i].dayKey.year() >= 0 && list[i].dayKey.year() <= 10000);
    }
    return 0;
}
