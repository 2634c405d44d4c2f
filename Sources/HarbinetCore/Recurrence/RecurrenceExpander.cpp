// Expansion of a recurrence rule into occurrences (RFC 5545 section 3.3.10).
//
// The walk produces candidate days period by period from the series' start, in ascending
// order, and a visit step applies the start, the window's end, UNTIL, COUNT, exception dates
// and the window test to each. Rules come from other people's calendars, so every period
// computation is checked for overflow and ends the walk when it overflows, and every walk is
// bounded (200000 periods, and never past the window's last day). Each expansion also has a
// work budget (periods, candidate days, set positions and custom dates, counted together), and
// a walk that has produced more occurrences than the caller takes ends there: the walk runs in
// ascending order, so the occurrences it has are the earliest.
//
// Skipping ahead: without COUNT the walk starts one period before the window. With COUNT the
// days before the window must be counted; for rules whose every period yields the same number
// of days (plain DAILY, WEEKLY without BYMONTH) they are counted arithmetically instead of
// walked, so an old series costs about what a new one costs.
#include "Recurrence/RecurrenceExpander.h"

#include "Recurrence/Civil.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace harbinet::recurrenceExpander {
namespace {

using std::int64_t;

constexpr int64_t kMaxPeriods = 200000;
constexpr int64_t kLastYear = 9999;
constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kAllDayExtraMs = 43'200'000;
// Durations beyond about 3000 years are clamped so that instant arithmetic cannot overflow.
constexpr int64_t kMaxDurationMs = int64_t{1} << 46;

bool checkedMulAdd(int64_t a, int64_t b, int64_t c, int64_t& out) {
    int64_t product = 0;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &out);
}

// The work budget of one expansion.
struct Work {
    int64_t left = 0;
    bool spent = false;

    // False, from then on, once the units are more than what is left.
    bool spend(int64_t units) {
        left -= units;
        spent = spent || left < 0;
        return !spent;
    }
};

// ============================================================================================
// The rule prepared for walking: defaults applied, values a hand-built rule may carry outside
// their ranges dropped (so that no weekday, month or day is ever used out of range).
// ============================================================================================

struct Plan {
    RRule::Frequency frequency = RRule::Frequency::daily;
    int64_t interval = 1;
    std::vector<RRule::WeekdayNum> byDay; // weekdays 1...7 only
    unsigned weekdayMask = 0;             // bit w for each BYDAY weekday
    std::vector<int> byMonthDay;
    bool hasByMonth = false;
    unsigned monthMask = 0; // bit m for each BYMONTH month
    std::vector<int64_t> bySetPos;
    std::vector<int> byYearDay;
    int weekStart = 2;

    // The start.
    int64_t startDay = 0;
    civil::YMD startYMD;
    int startWeekday = 1;

    // WEEKLY: the first day of period 0, and the day offsets within a week (sorted, BYSETPOS
    // already applied when there is no BYMONTH, because then every week yields the same days).
    int64_t weekAnchor = 0;
    std::vector<int64_t> weekOffsets;
    bool weekOffsetsFinal = false;
};

void applySetPos(const Plan& p, std::vector<int64_t>& days, std::vector<int64_t>& scratch);

// The values in 1...high or -high...-1, each once, in their order; `high` is at most 366. The
// reader already does this, but rules are also built in code (the connectors' mappings).
template <typename Int> std::vector<Int> uniqueWithin(const std::vector<Int>& values, Int high) {
    std::bitset<2 * 366 + 1> seen; // bit v + 366
    std::vector<Int> out;
    for (Int v : values) {
        if (v == 0 || v > high || v < -high || seen.test(static_cast<std::size_t>(v + 366))) {
            continue;
        }
        seen.set(static_cast<std::size_t>(v + 366));
        out.push_back(v);
    }
    return out;
}

Plan prepare(const RRule& rule, int64_t startDay) {
    Plan p;
    p.frequency = rule.frequency;
    p.interval = std::max<int64_t>(1, rule.interval);
    std::bitset<107 * 8> seenDays; // bit (ordinal + 53) * 8 + weekday
    for (const auto& w : rule.byDay) {
        if (w.weekday < 1 || w.weekday > 7 || w.ordinal < -53 || w.ordinal > 53) {
            continue;
        }
        const auto bit = static_cast<std::size_t>((w.ordinal + 53) * 8 + w.weekday);
        if (!seenDays.test(bit)) {
            seenDays.set(bit);
            p.byDay.push_back(w);
            p.weekdayMask |= 1u << w.weekday;
        }
    }
    p.byMonthDay = uniqueWithin(rule.byMonthDay, 31);
    p.hasByMonth = !rule.byMonth.empty();
    for (int m : rule.byMonth) {
        if (m >= 1 && m <= 12) {
            p.monthMask |= 1u << m;
        }
    }
    p.bySetPos = uniqueWithin<int64_t>(rule.bySetPos, 366);
    p.byYearDay = uniqueWithin(rule.byYearDay, 366);
    p.weekStart = (rule.weekStart >= 1 && rule.weekStart <= 7) ? rule.weekStart : 2;

    p.startDay = startDay;
    p.startYMD = civil::ymd(startDay);
    p.startWeekday = civil::weekday(startDay);

    switch (p.frequency) {
    case RRule::Frequency::daily:
        break;
    case RRule::Frequency::weekly: {
        p.weekAnchor = startDay - (p.startWeekday - p.weekStart + 7) % 7;
        const unsigned days = p.weekdayMask != 0 ? p.weekdayMask : (1u << p.startWeekday);
        for (int w = 1; w <= 7; ++w) {
            if (days & (1u << w)) {
                p.weekOffsets.push_back((w - p.weekStart + 7) % 7);
            }
        }
        std::sort(p.weekOffsets.begin(), p.weekOffsets.end());
        if (!p.hasByMonth) {
            std::vector<int64_t> scratch;
            applySetPos(p, p.weekOffsets, scratch);
            p.weekOffsetsFinal = true;
        }
        break;
    }
    case RRule::Frequency::monthly:
        if (p.byMonthDay.empty() && p.byDay.empty()) {
            p.byMonthDay.push_back(p.startYMD.day);
        }
        break;
    case RRule::Frequency::yearly: {
        const bool anyOrdinal =
            std::any_of(p.byDay.begin(), p.byDay.end(), [](const auto& w) { return w.ordinal != 0; });
        if (!p.hasByMonth && p.byYearDay.empty()) {
            // This system's reading of yearly rules: the start's month stands in for BYMONTH,
            // so an ordinal BYDAY counts within that month.
            p.hasByMonth = true;
            p.monthMask = 1u << p.startYMD.month;
            if (p.byMonthDay.empty() && !anyOrdinal && !(!p.byDay.empty() && !p.bySetPos.empty())) {
                p.byMonthDay.push_back(p.startYMD.day);
            }
        } else if (p.hasByMonth && p.byYearDay.empty() && p.byMonthDay.empty() && p.byDay.empty()) {
            p.byMonthDay.push_back(p.startYMD.day);
        }
        break;
    }
    }
    return p;
}

// ============================================================================================
// Candidate days
// ============================================================================================

// Keeps the days at the BYSETPOS positions (1-based; negative from the end), merged and sorted.
void applySetPos(const Plan& p, std::vector<int64_t>& days, std::vector<int64_t>& scratch) {
    if (p.bySetPos.empty() || days.empty()) {
        return;
    }
    const auto count = static_cast<int64_t>(days.size());
    scratch.clear();
    for (int64_t pos : p.bySetPos) {
        if (pos > 0 && pos <= count) {
            scratch.push_back(days[static_cast<std::size_t>(pos - 1)]);
        } else if (pos < 0 && pos >= -count) {
            scratch.push_back(days[static_cast<std::size_t>(count + pos)]);
        }
    }
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    days.swap(scratch);
}

bool monthDayMatches(const std::vector<int>& byMonthDay, int day, int length) {
    return std::any_of(byMonthDay.begin(), byMonthDay.end(),
                       [&](int v) { return v > 0 ? v == day : int64_t{length} + 1 + v == day; });
}

// BYMONTH, BYMONTHDAY and BYDAY (weekdays only) as filters on one day.
bool dayMatchesFilters(const Plan& p, int64_t d) {
    if (!p.byDay.empty() && !(p.weekdayMask & (1u << civil::weekday(d)))) {
        return false;
    }
    if (!p.hasByMonth && p.byMonthDay.empty()) {
        return true;
    }
    const auto ymd = civil::ymd(d);
    if (p.hasByMonth && !(p.monthMask & (1u << ymd.month))) {
        return false;
    }
    return p.byMonthDay.empty() ||
           monthDayMatches(p.byMonthDay, ymd.day, civil::monthLength(ymd.year, ymd.month));
}

// Appends the days of one month that BYMONTHDAY and BYDAY select, ascending.
void monthCandidates(const Plan& p, int64_t year, int month, std::vector<int64_t>& out) {
    const int64_t first = civil::days(year, month, 1);
    const int length = civil::monthLength(year, month);
    std::uint32_t byMonthDayMask = 0; // bit k: day k of the month
    for (int v : p.byMonthDay) {
        const int64_t day = v > 0 ? v : int64_t{length} + 1 + v;
        if (day >= 1 && day <= length) {
            byMonthDayMask |= std::uint32_t{1} << day;
        }
    }
    std::uint32_t byDayMask = 0;
    const int firstWeekday = civil::weekday(first);
    for (const auto& w : p.byDay) {
        const int firstDay = 1 + (w.weekday - firstWeekday + 7) % 7; // 1...7
        const int n = (length - firstDay) / 7 + 1;                   // 4 or 5 of them
        if (w.ordinal == 0) {
            for (int day = firstDay; day <= length; day += 7) {
                byDayMask |= std::uint32_t{1} << day;
            }
        } else if (w.ordinal > 0 && w.ordinal <= n) {
            byDayMask |= std::uint32_t{1} << (firstDay + 7 * (w.ordinal - 1));
        } else if (w.ordinal < 0 && -w.ordinal <= n) {
            byDayMask |= std::uint32_t{1} << (firstDay + 7 * (n + w.ordinal));
        }
    }
    std::uint32_t mask = 0;
    if (!p.byMonthDay.empty() && !p.byDay.empty()) {
        mask = byMonthDayMask & byDayMask;
    } else if (!p.byMonthDay.empty()) {
        mask = byMonthDayMask;
    } else {
        mask = byDayMask;
    }
    while (mask != 0) {
        const int day = std::countr_zero(mask);
        mask &= mask - 1;
        out.push_back(first + day - 1);
    }
}

void yearCandidates(const Plan& p, int64_t year, std::vector<int64_t>& out) {
    if (!p.byYearDay.empty()) {
        const int64_t jan1 = civil::days(year, 1, 1);
        const int64_t length = civil::isLeapYear(year) ? 366 : 365;
        for (int n : p.byYearDay) {
            const int64_t k = n > 0 ? n : length + 1 + n;
            if (k >= 1 && k <= length && dayMatchesFilters(p, jan1 + k - 1)) {
                out.push_back(jan1 + k - 1);
            }
        }
        // BYYEARDAY=1,-365 names one day twice in a common year; it is one occurrence.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return;
    }
    for (int month = 1; month <= 12; ++month) {
        if (p.monthMask & (1u << month)) {
            monthCandidates(p, year, month, out);
        }
    }
}

// ============================================================================================
// The walk
// ============================================================================================

// The period the walk begins at: one before the period holding `skipToDay`, or 0.
int64_t firstPeriod(const Plan& p, std::optional<int64_t> skipToDay) {
    if (!skipToDay) {
        return 0;
    }
    const int64_t skip = *skipToDay;
    int64_t q = 0;
    switch (p.frequency) {
    case RRule::Frequency::daily:
        if (skip > p.startDay) {
            q = (skip - p.startDay) / p.interval;
        }
        break;
    case RRule::Frequency::weekly: {
        int64_t weeks = 0;
        if (skip > p.weekAnchor && !__builtin_mul_overflow(p.interval, int64_t{7}, &weeks)) {
            q = (skip - p.weekAnchor) / weeks;
        }
        break;
    }
    case RRule::Frequency::monthly:
        if (skip > p.startDay) {
            const auto s = civil::ymd(skip);
            q = ((s.year - p.startYMD.year) * 12 + s.month - p.startYMD.month) / p.interval;
        }
        break;
    case RRule::Frequency::yearly:
        if (skip > p.startDay) {
            q = (civil::ymd(skip).year - p.startYMD.year) / p.interval;
        }
        break;
    }
    return std::max<int64_t>(0, q - 1);
}

// Hands the candidate days of periods [period, period + periods) to `visit` in ascending order
// until it answers false or `work` is spent. Days after `lastDay` would all be refused, so the
// walk ends there.
template <typename Visit>
void walk(const Plan& p, int64_t period, int64_t periods, int64_t lastDay, Work& work, Visit&& visit) {
    const int64_t lastYear = civil::ymd(lastDay).year;
    const auto setPosCost = static_cast<int64_t>(p.bySetPos.size());
    std::vector<int64_t> days;
    std::vector<int64_t> scratch;
    // A period's candidates (counted before BYSETPOS picks from them) and set positions are
    // paid for before any of them is visited.
    int64_t candidates = 0;
    const auto visitAll = [&](int64_t setPositions) {
        if (!work.spend(candidates + setPositions)) {
            return false;
        }
        for (int64_t d : days) {
            if (!visit(d)) {
                return false;
            }
        }
        return true;
    };
    for (const int64_t end = period + periods; period < end; ++period) {
        if (!work.spend(1)) {
            return;
        }
        days.clear();
        switch (p.frequency) {
        case RRule::Frequency::daily: {
            int64_t d = 0;
            if (!checkedMulAdd(period, p.interval, p.startDay, d) || d > lastDay) {
                return;
            }
            if (dayMatchesFilters(p, d) && !visit(d)) {
                return;
            }
            continue;
        }
        case RRule::Frequency::weekly: {
            int64_t weeks = 0;
            int64_t base = 0;
            if (__builtin_mul_overflow(period, p.interval, &weeks) ||
                !checkedMulAdd(weeks, 7, p.weekAnchor, base) || base > lastDay) {
                return;
            }
            for (int64_t offset : p.weekOffsets) {
                if (!p.hasByMonth || (p.monthMask & (1u << civil::ymd(base + offset).month))) {
                    days.push_back(base + offset);
                }
            }
            candidates = static_cast<int64_t>(p.weekOffsets.size());
            if (!p.weekOffsetsFinal) {
                applySetPos(p, days, scratch);
            }
            if (!visitAll(p.weekOffsetsFinal ? 0 : setPosCost)) {
                return;
            }
            continue;
        }
        case RRule::Frequency::monthly: {
            int64_t index = 0; // months since January of the start's year
            if (!checkedMulAdd(period, p.interval, p.startYMD.month - 1, index)) {
                return;
            }
            const int64_t year = p.startYMD.year + index / 12;
            const int month = static_cast<int>(index % 12) + 1;
            if (year > lastYear || civil::days(year, month, 1) > lastDay) {
                return;
            }
            if (p.hasByMonth && !(p.monthMask & (1u << month))) {
                continue;
            }
            monthCandidates(p, year, month, days);
            candidates = static_cast<int64_t>(days.size());
            applySetPos(p, days, scratch);
            if (!visitAll(setPosCost)) {
                return;
            }
            continue;
        }
        case RRule::Frequency::yearly: {
            int64_t year = 0;
            if (!checkedMulAdd(period, p.interval, p.startYMD.year, year) || year > lastYear) {
                return;
            }
            yearCandidates(p, year, days);
            candidates = static_cast<int64_t>(days.size());
            applySetPos(p, days, scratch);
            if (!visitAll(setPosCost) || year > kLastYear) {
                return;
            }
            continue;
        }
        }
    }
}

// For rules whose every period yields the same days, the number of days on or after the start
// in periods [0, period): what a walk from the start would have counted before `period`.
std::optional<int64_t> countedBefore(const Plan& p, int64_t period) {
    if (period == 0) {
        return 0;
    }
    if (p.frequency == RRule::Frequency::daily && p.byDay.empty() && p.byMonthDay.empty() && !p.hasByMonth) {
        return period;
    }
    if (p.frequency == RRule::Frequency::weekly && p.weekOffsetsFinal) {
        const auto perWeek = static_cast<int64_t>(p.weekOffsets.size());
        const auto beforeStart = std::count_if(p.weekOffsets.begin(), p.weekOffsets.end(),
                                               [&](int64_t o) { return p.weekAnchor + o < p.startDay; });
        return period * perWeek - beforeStart; // period < 200000, perWeek <= 7
    }
    return std::nullopt;
}

int64_t dayNumber(Instant t, const Calendar& calendar) {
    const auto f = calendar.split(t);
    return civil::days(f.year, f.month, f.day);
}

std::int32_t keyOf(const civil::YMD& ymd) {
    return static_cast<std::int32_t>(ymd.year * 10000 + ymd.month * 100 + ymd.day); // years 1...10000
}

// ============================================================================================
// One expansion: the start's day and time in the zone used, the duration, the exception days,
// the days a window test can pass, and the occurrences found so far.
// ============================================================================================

class Expander {
public:
    Expander(Instant start, double durationSeconds, bool allDay, const Calendar& zone,
             std::span<const DayKey> exceptionDates, Instant windowStart, Instant windowEnd,
             const Limits& limits)
        : start_(start), allDay_(allDay), calendar_(allDay ? Calendar::utc() : zone),
          windowStart_(windowStart), windowEnd_(windowEnd), limits_(limits), work_{limits.workBudget} {
        const LocalDateTime startLocal = calendar_.split(start);
        startDay_ = civil::days(startLocal.year, startLocal.month, startLocal.day);
        // Occurrences keep the start's wall-clock time to the whole second; a fraction of a
        // second in the stored start is not carried to them (nor weighed against an UNTIL instant).
        timeOfDay_ = startLocal;
        timeOfDay_.millisecond = 0;
        if (allDay) {
            timeOfDay_.hour = 12;
            timeOfDay_.minute = timeOfDay_.second = 0;
        }

        double durationMsRaw = durationSeconds * 1000.0;
        if (!(durationMsRaw > 0)) { // negative or NaN
            durationMsRaw = 0;
        }
        durationMs_ = std::min<int64_t>(std::llround(std::min(durationMsRaw, 1e15)), kMaxDurationMs);
        lasting_ = Milliseconds{std::max<int64_t>(1000, durationMs_) + (allDay ? kAllDayExtraMs : 0)};

        exceptions_.reserve(exceptionDates.size());
        for (auto key : exceptionDates) {
            exceptions_.push_back(key.value);
        }
        std::sort(exceptions_.begin(), exceptions_.end());

        endDay_ = dayNumber(windowEnd, calendar_) + 1;
        skipDay_ = dayNumber(windowStart - Milliseconds{kMsPerDay + durationMs_}, calendar_);
        // Days this far before the skip day cannot reach the window even when a daylight-saving
        // gap (at most a day long) pushes their time forward.
        firstWindowDay_ = skipDay_ - 3;
    }

    void walkRule(const RRule& rule, bool keepProduced);
    void single();
    void addCustomDates(std::span<const DayKey> customDates);
    Expansion finish();

private:
    bool isException(std::int32_t key) const {
        return !exceptions_.empty() && std::binary_search(exceptions_.begin(), exceptions_.end(), key);
    }

    Instant instantOf(int64_t day, const civil::YMD& ymd) const {
        if (!allDay_ && day == startDay_) {
            // The start's own day keeps the stored start, also when its wall-clock time occurs
            // twice (the autumn overlap) and composing it again would take the earlier instant.
            return Instant{std::chrono::floor<std::chrono::seconds>(start_)};
        }
        LocalDateTime local = timeOfDay_;
        local.year = static_cast<int>(ymd.year);
        local.month = ymd.month;
        local.day = ymd.day;
        return calendar_.compose(local);
    }

    // Keeps the occurrence when it touches the window; false once more were found than the
    // caller takes, which ends a walk (its later days are all later occurrences).
    bool windowTest(Instant instant, std::int32_t key) {
        if (instant < windowEnd_ && instant + lasting_ > windowStart_) {
            result_.push_back(Occurrence{instant, DayKey{key}});
        }
        return result_.size() <= limits_.maxOccurrences;
    }

    Instant start_;
    bool allDay_;
    const Calendar& calendar_;
    Instant windowStart_;
    Instant windowEnd_;
    const Limits& limits_;
    Work work_;
    int64_t startDay_ = 0;
    LocalDateTime timeOfDay_;
    int64_t durationMs_ = 0;
    Milliseconds lasting_{};
    std::vector<std::int32_t> exceptions_; // sorted
    int64_t endDay_ = 0;
    int64_t skipDay_ = 0;
    int64_t firstWindowDay_ = 0;
    std::vector<Occurrence> result_;
    std::vector<std::int32_t> produced_; // rule days, ascending; only kept for the custom dates
    bool stoppedAtLimit_ = false;
};

void Expander::walkRule(const RRule& rule, bool keepProduced) {
    const Plan plan = prepare(rule, startDay_);
    const auto untilDay = rrule::untilDayKey(rule, calendar_);
    std::optional<Instant> untilInstant;
    if (!allDay_ && rule.until && rule.until->find('T') != std::string::npos) {
        untilInstant = rrule::untilInstant(*rule.until, calendar_);
    }

    int64_t period = 0;
    int64_t periods = kMaxPeriods;
    int64_t counted = 0;
    if (!rule.count) {
        period = firstPeriod(plan, skipDay_);
    } else if (const int64_t candidate = firstPeriod(plan, skipDay_); candidate > 0) {
        if (auto before = countedBefore(plan, candidate)) {
            // A walk from the start would have counted these days; the 200000-period bound
            // still counts from the start.
            period = candidate;
            counted = *before;
            periods = kMaxPeriods - candidate;
        }
    }

    const auto visit = [&](int64_t d) {
        if (d < startDay_) {
            return true;
        }
        if (d > endDay_) {
            return false;
        }
        const auto ymd = civil::ymd(d);
        const auto key = keyOf(ymd);
        if (untilDay && key > untilDay->value) {
            return false;
        }
        std::optional<Instant> instant;
        if (untilInstant) {
            instant = instantOf(d, ymd);
            if (*instant > *untilInstant) {
                return false;
            }
        }
        ++counted;
        if (rule.count && counted > *rule.count) {
            return false;
        }
        if (keepProduced) {
            produced_.push_back(key);
        }
        if (d < firstWindowDay_ || isException(key)) {
            return true;
        }
        stoppedAtLimit_ = !windowTest(instant ? *instant : instantOf(d, ymd), key);
        return !stoppedAtLimit_;
    };
    if (periods > 0) {
        walk(plan, period, periods, endDay_, work_, visit);
    }
}

void Expander::single() {
    const auto ymd = civil::ymd(startDay_);
    const auto key = keyOf(ymd);
    produced_.push_back(key);
    if (!isException(key)) {
        windowTest(instantOf(startDay_, ymd), key);
    }
}

void Expander::addCustomDates(std::span<const DayKey> customDates) {
    std::unordered_set<std::int32_t> seen;
    for (auto custom : customDates) {
        if (!work_.spend(1)) {
            return;
        }
        const int64_t day = civil::days(custom.year(), custom.month(), custom.day());
        const auto ymd = civil::ymd(day);
        if (ymd.year < firstSupportedYear || ymd.year > lastSupportedYear) {
            continue;
        }
        const auto key = keyOf(ymd);
        if (std::binary_search(produced_.begin(), produced_.end(), key) || !seen.insert(key).second) {
            continue;
        }
        // A day outside these bounds cannot pass the window test; composing its instant would
        // only cost time.
        if (isException(key) || day < firstWindowDay_ || day > endDay_) {
            continue;
        }
        windowTest(instantOf(day, ymd), key);
    }
}

Expansion Expander::finish() {
    std::stable_sort(result_.begin(), result_.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    Expansion out;
    out.truncated = stoppedAtLimit_ || result_.size() > limits_.maxOccurrences;
    if (result_.size() > limits_.maxOccurrences) {
        result_.resize(limits_.maxOccurrences);
    }
    out.occurrences = std::move(result_);
    out.budgetSpent = work_.spent;
    return out;
}

} // namespace

Expansion expand(const std::optional<RRule>& rule, Instant start, double durationSeconds, bool allDay,
                 const Calendar& zone, std::span<const DayKey> exceptionDates,
                 std::span<const DayKey> customDates, Instant windowStart, Instant windowEnd,
                 const Limits& limits) {
    if (!isSupported(start)) {
        return {};
    }
    Expander expander(start, durationSeconds, allDay, zone, exceptionDates, clampToSupported(windowStart),
                      clampToSupported(windowEnd), limits);
    if (rule) {
        expander.walkRule(*rule, !customDates.empty());
    } else {
        expander.single();
    }
    expander.addCustomDates(customDates);
    return expander.finish();
}

std::vector<Occurrence> occurrences(const std::optional<RRule>& rule, Instant start, double durationSeconds,
                                    bool allDay, const Calendar& zone, std::span<const DayKey> exceptionDates,
                                    std::span<const DayKey> customDates, Instant windowStart,
                                    Instant windowEnd) {
    return expand(rule, start, durationSeconds, allDay, zone, exceptionDates, customDates, windowStart,
                  windowEnd, Limits{})
        .occurrences;
}

} // namespace harbinet::recurrenceExpander
