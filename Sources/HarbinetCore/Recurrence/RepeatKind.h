// The editor's simple repeat choices: which one a stored rule corresponds to, and the rule
// each builds from the event's start. Any rule that is not one of the simple shapes is custom.
#pragma once

#include "Recurrence/RRule.h"
#include "Util/Instant.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace harbinet {

class Calendar;

enum class RepeatKind {
    none,
    daily,
    weekdays,
    weekly,
    monthlyByDate,
    monthlyByDay,
    yearlyByDate,
    yearlyByDay,
    custom,
};

namespace repeatKind {

// Every kind in the order the editor lists them.
inline constexpr std::array<RepeatKind, 9> allCases{
    RepeatKind::none,         RepeatKind::daily,         RepeatKind::weekdays,
    RepeatKind::weekly,       RepeatKind::monthlyByDate, RepeatKind::monthlyByDay,
    RepeatKind::yearlyByDate, RepeatKind::yearlyByDay,   RepeatKind::custom,
};

// "none", "daily", "weekdays", ...; also the kind's identity in lists.
std::string_view rawValue(RepeatKind kind);
// The kind whose raw value is exactly `raw` (letter case counts), or none.
std::optional<RepeatKind> fromRawValue(std::string_view raw);
// The text shown in the editor's repeat picker.
std::string_view label(RepeatKind kind);

// The simple choice a stored rule corresponds to; COUNT and UNTIL never matter.
RepeatKind classify(const std::optional<RRule>& rule);

// The rule for `kind` built from the start as seen in `calendar`, without COUNT or UNTIL; none
// for `none` and `custom`. `weekdays` (1 = Sunday ... 7 = Saturday) is used by `weekly` only;
// numbers outside 1...7 name no weekday and are dropped.
std::optional<RRule> rule(RepeatKind kind, Instant start, const Calendar& calendar, std::int64_t interval,
                          const std::set<int>& weekdays);

} // namespace repeatKind
} // namespace harbinet
