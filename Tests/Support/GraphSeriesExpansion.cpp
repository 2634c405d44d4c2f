// Graph's expansion of a patterned recurrence, date by date in the recurrence's zone.
#include "GraphSeriesExpansion.h"

#include "Sync/Connectors/Microsoft/GraphTimeZone.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace harbinet::test::graphSeries {
namespace {

using Json = nlohmann::json;

constexpr const char* weekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                    "thursday", "friday", "saturday"};
constexpr const char* indexes[] = {"first", "second", "third", "fourth"};

std::optional<Calendar> zoneNamed(const std::string& name) {
    const auto accepted = graphTimeZone::acceptedNames();
    if (std::find(accepted.begin(), accepted.end(), name) == accepted.end()) {
        return std::nullopt;
    }
    return name == "UTC" ? Calendar::utc() : Calendar::named(name);
}

std::optional<DayKey> date(const std::string& text) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) {
        return std::nullopt;
    }
    return DayKey::from(y, m, d);
}

int weekdayIndex(const std::string& name) { // 0 = Sunday
    for (int i = 0; i < 7; ++i) {
        if (name == weekdays[i]) {
            return i;
        }
    }
    return -1;
}

int weekdayOf(DayKey day) { // 0 = Sunday
    return (day.weekday() + 6) % 7;
}

std::optional<DayKey> validDay(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    const DayKey first = DayKey::from(year, month, 1);
    const DayKey candidate = first.adding(day - 1);
    return candidate.month() == month ? std::optional<DayKey>(candidate) : std::nullopt;
}

// The index-th (or last) day of the month that is one of `days`.
std::optional<DayKey> relativeDay(int year, int month, const Json& days, const std::string& index) {
    std::vector<DayKey> matching;
    for (int d = 1; d <= 31; ++d) {
        const auto day = validDay(year, month, d);
        if (!day) {
            break;
        }
        for (const auto& name : days) {
            if (weekdayIndex(name.get<std::string>()) == weekdayOf(*day)) {
                matching.push_back(*day);
                break;
            }
        }
    }
    if (matching.empty()) {
        return std::nullopt;
    }
    if (index == "last") {
        return matching.back();
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (index == indexes[i]) {
            return i < matching.size() ? std::optional<DayKey>(matching[i]) : std::nullopt;
        }
    }
    return std::nullopt;
}

// The pattern's dates from `first` on, up to `last`, in order.
std::vector<DayKey> patternDates(const Json& pattern, DayKey first, DayKey last) {
    const std::string type = pattern.value("type", "");
    const int interval = std::max(1, pattern.value("interval", 1));
    std::vector<DayKey> dates;
    if (type == "daily") {
        for (DayKey d = first; d <= last; d = d.adding(interval)) {
            dates.push_back(d);
        }
    } else if (type == "weekly") {
        const int weekStart = weekdayIndex(pattern.value("firstDayOfWeek", "sunday"));
        DayKey week = first.adding(-((weekdayOf(first) - weekStart + 7) % 7));
        for (; week <= last; week = week.adding(7 * interval)) {
            for (int offset = 0; offset < 7; ++offset) {
                const DayKey d = week.adding(offset);
                for (const auto& name : pattern.at("daysOfWeek")) {
                    if (weekdayIndex(name.get<std::string>()) == weekdayOf(d) && d >= first && d <= last) {
                        dates.push_back(d);
                    }
                }
            }
        }
    } else {
        const bool yearly = type.ends_with("Yearly");
        const int step = yearly ? 12 * interval : interval;
        for (int months = 0;; months += step) {
            const int index = first.year() * 12 + (first.month() - 1) + months;
            const int year = index / 12;
            const int month = yearly ? pattern.value("month", first.month()) : index % 12 + 1;
            if (DayKey::from(year, month, 1) > last) {
                break;
            }
            const auto d =
                type.starts_with("absolute")
                    ? validDay(year, month, pattern.value("dayOfMonth", 1))
                    : relativeDay(year, month, pattern.at("daysOfWeek"), pattern.value("index", "first"));
            if (d && *d >= first && *d <= last) {
                dates.push_back(*d);
            }
        }
    }
    return dates;
}

} // namespace

Expansion expand(const Json& event, Instant from, Instant to) {
    Expansion out;
    const Json& start = event.at("start");
    const auto startZone = zoneNamed(start.value("timeZone", ""));
    if (!startZone) {
        out.refusal = "unknown time zone " + start.value("timeZone", "");
        return out;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(start.value("dateTime", "").c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi,
                    &s) != 6) {
        out.refusal = "unreadable start";
        return out;
    }
    const Json& recurrence = event.at("recurrence");
    const Json& range = recurrence.at("range");
    const auto rangeZone =
        range.contains("recurrenceTimeZone") ? zoneNamed(range.at("recurrenceTimeZone")) : startZone;
    const auto startDate = date(range.value("startDate", ""));
    if (!rangeZone || !startDate) {
        out.refusal = "unreadable range";
        return out;
    }
    if (*startDate != DayKey::from(y, mo, d)) {
        out.refusal = "startDate " + range.value("startDate", "") + " is not the start's date";
        return out;
    }
    DayKey last = DayKey::from(rangeZone->split(to).year + 1, 1, 1);
    if (range.value("type", "") == "endDate") {
        const auto end = date(range.value("endDate", ""));
        if (!end) {
            out.refusal = "unreadable endDate";
            return out;
        }
        last = std::min(last, *end);
    }
    auto dates = patternDates(recurrence.at("pattern"), *startDate, last);
    if (range.value("type", "") == "numbered") {
        dates.resize(std::min<std::size_t>(dates.size(), range.value("numberOfOccurrences", 0)));
    }
    for (const DayKey day : dates) {
        const Instant t = startZone->compose({day.year(), day.month(), day.day(), h, mi, s, 0});
        if (t >= from && t < to) {
            out.starts.push_back(t);
        }
    }
    return out;
}

} // namespace harbinet::test::graphSeries
