// The editor's repeat choices and their RRULE shapes.
#include "Recurrence/RepeatKind.h"

#include "Recurrence/Civil.h"
#include "Util/Calendar.h"

#include <algorithm>

namespace harbinet::repeatKind {
namespace {

// Translates both ways between recurrence rules and the editor's fixed set of repeat choices, and
// gives each choice its stored name and its display text. Reading goes through `classify`, which
// uses the small predicates here to match a rule's shape and answers custom when no shape fits.
// Writing goes through `rule`, which derives day, weekday and position from the start's local
// date. The two must agree on shapes: changing what `rule` builds for a choice means checking that
// `classify` still recognises it.
bool allOrdinalsZero(const RRule& r) {
    return std::all_of(r.byDay.begin(), r.byDay.end(), [](const auto& w) { return w.ordinal == 0; });
}

// One BYDAY entry that names a position, by its ordinal or by a single BYSETPOS.
bool isOnePositionedDay(const RRule& r) {
    // The size test comes first because `front()` needs an entry. Both 2TU and TU with a single
    // BYSETPOS of 2 pass.
    return r.byDay.size() == 1 && r.byMonthDay.empty() &&
           (r.byDay.front().ordinal != 0 || r.bySetPos.size() == 1);
}

bool isMondayToFriday(const RRule& r) {
    // Bit w stands for weekday w, so order and duplicates don't matter, and an empty BYDAY gives 0
    // and fails.
    unsigned mask = 0;
    for (const auto& w : r.byDay) {
        // Keeps the shift below within the mask's width.
        if (w.weekday < 1 || w.weekday > 7) {
            return false;
        }
        mask |= 1u << w.weekday;
    }
    return mask == 0b1111100; // bits 2 (Monday) ... 6 (Friday)
}

} // namespace

std::string_view rawValue(RepeatKind kind) {
    switch (kind) {
    case RepeatKind::none:
        return "none";
    case RepeatKind::daily:
        return "daily";
    case RepeatKind::weekdays:
        return "weekdays";
    case RepeatKind::weekly:
        return "weekly";
    case RepeatKind::monthlyByDate:
        return "monthlyByDate";
    case RepeatKind::monthlyByDay:
        return "monthlyByDay";
    case RepeatKind::yearlyByDate:
        return "yearlyByDate";
    case RepeatKind::yearlyByDay:
        return "yearlyByDay";
    case RepeatKind::custom:
        return "custom";
    }
    return "none";
}

std::optional<RepeatKind> fromRawValue(std::string_view raw) {
    // Searches by `rawValue`, so the names live in one place; the match is exact and
    // case-sensitive, and a kind missing from `allCases` can't be read back.
    for (auto kind : allCases) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view label(RepeatKind kind) {
    switch (kind) {
    case RepeatKind::none:
        return "None";
    case RepeatKind::daily:
        return "Daily";
    case RepeatKind::weekdays:
        return "Weekdays";
    case RepeatKind::weekly:
        return "Weekly";
    case RepeatKind::monthlyByDate:
        return "Monthly by date";
    case RepeatKind::monthlyByDay:
        return "Monthly by day";
    case RepeatKind::yearlyByDate:
        return "Yearly by date";
    case RepeatKind::yearlyByDay:
        return "Yearly by day";
    case RepeatKind::custom:
        return "Custom";
    }
    return "None";
}

RepeatKind classify(const std::optional<RRule>& rule) {
    if (!rule) {
        return RepeatKind::none;
    }
    const RRule& r = *rule;
    switch (r.frequency) {
    case RRule::Frequency::daily:
        if (r.byDay.empty() && r.byMonth.empty() && r.byMonthDay.empty() && r.bySetPos.empty()) {
            return RepeatKind::daily;
        }
        break;
    case RRule::Frequency::weekly:
        // Must precede the weekly test, which would also accept plain Monday to Friday. With an
        // interval of 2 the same days fall through to weekly.
        if (isMondayToFriday(r) && allOrdinalsZero(r) && r.interval == 1) {
            return RepeatKind::weekdays;
        }
        if (r.byMonth.empty() && r.byMonthDay.empty() && r.bySetPos.empty() && allOrdinalsZero(r)) {
            return RepeatKind::weekly;
        }
        break;
    case RRule::Frequency::monthly:
        // No BYMONTHDAY counts as by date too, since the day then comes from the start; two days,
        // such as 1 and 15, end up as custom.
        if (r.byDay.empty() && r.byMonthDay.size() <= 1 && r.bySetPos.empty()) {
            return RepeatKind::monthlyByDate;
        }
        if (isOnePositionedDay(r)) {
            return RepeatKind::monthlyByDay;
        }
        break;
    case RRule::Frequency::yearly:
        if (r.byDay.empty() && r.byMonthDay.size() <= 1 && r.bySetPos.empty() && r.byYearDay.empty()) {
            return RepeatKind::yearlyByDate;
        }
        if (isOnePositionedDay(r)) {
            return RepeatKind::yearlyByDay;
        }
        break;
    }
    return RepeatKind::custom;
}

std::optional<RRule> rule(RepeatKind kind, Instant start, const Calendar& calendar, std::int64_t interval,
                          const std::set<int>& weekdays) {
    const LocalDateTime local = calendar.split(start);
    const int weekday = civil::weekday(civil::days(local.year, local.month, local.day));
    const int length = civil::monthLength(local.year, local.month);
    // The last such weekday of the month when no same weekday follows it in that month.
    const int ordinal =
        (local.day >= 29 || (local.day >= 22 && local.day + 7 > length)) ? -1 : (local.day - 1) / 7 + 1;

    using F = RRule::Frequency;
    switch (kind) {
    case RepeatKind::none:
    // Custom has no single shape to build, so it returns the same empty result as none; a caller
    // must keep an existing custom rule itself.
    case RepeatKind::custom:
        return std::nullopt;
    case RepeatKind::daily:
        return rrule::make(F::daily, interval);
    case RepeatKind::weekdays: {
        // The requested interval is ignored, because `classify` reports weekdays only for an
        // interval of 1.
        RRule r = rrule::make(F::weekly, 1);
        for (int w = 2; w <= 6; ++w) {
            r.byDay.emplace_back(w);
        }
        return r;
    }
    case RepeatKind::weekly: {
        RRule r = rrule::make(F::weekly, interval);
        for (int w : weekdays) { // ascending: Sunday first
            if (w >= 1 && w <= 7) {
                r.byDay.emplace_back(w);
            }
        }
        // With no usable weekday chosen, the rule falls back to the start's own weekday.
        if (r.byDay.empty()) {
            r.byDay.emplace_back(weekday);
        }
        return r;
    }
    case RepeatKind::monthlyByDate: {
        RRule r = rrule::make(F::monthly, interval);
        r.byMonthDay = {local.day};
        return r;
    }
    case RepeatKind::monthlyByDay: {
        RRule r = rrule::make(F::monthly, interval);
        r.byDay = {RRule::WeekdayNum(weekday, ordinal)};
        return r;
    }
    case RepeatKind::yearlyByDate: {
        RRule r = rrule::make(F::yearly, interval);
        r.byMonthDay = {local.day};
        r.byMonth = {local.month};
        return r;
    }
    case RepeatKind::yearlyByDay: {
        RRule r = rrule::make(F::yearly, interval);
        r.byDay = {RRule::WeekdayNum(weekday, ordinal)};
        // Ties the ordinal to the start's month; in RFC 5545 a yearly 2TU without BYMONTH means
        // the second Tuesday of the year.
        r.byMonth = {local.month};
        return r;
    }
    }
    return std::nullopt;
}

} // namespace harbinet::repeatKind
