// A recurrence rule in the calendar store's own shape: frequency and interval, the BY lists as
// optional lists (none rather than empty), and an end by count or by date.
#pragma once

#include "Recurrence/RRule.h"
#include "Util/Instant.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace harbinet {

struct SystemRecurrenceRule {
    // One day of the week, 1 = Sunday ... 7 = Saturday; weekNumber 0 means every such day.
    struct DayOfWeek {
        int dayOfTheWeek = 2;
        int weekNumber = 0;

        friend bool operator==(const DayOfWeek&, const DayOfWeek&) = default;
    };
    struct End {
        std::optional<std::int64_t> occurrenceCount;
        std::optional<Instant> endDate;

        friend bool operator==(const End&, const End&) = default;
    };

    RRule::Frequency frequency = RRule::Frequency::daily;
    std::int64_t interval = 1;
    std::optional<std::vector<DayOfWeek>> daysOfTheWeek;
    std::optional<std::vector<int>> daysOfTheMonth;
    std::optional<std::vector<int>> monthsOfTheYear;
    std::optional<std::vector<int>> weeksOfTheYear;
    std::optional<std::vector<int>> daysOfTheYear;
    std::optional<std::vector<std::int64_t>> setPositions;
    std::optional<End> end;

    friend bool operator==(const SystemRecurrenceRule&, const SystemRecurrenceRule&) = default;
};

} // namespace harbinet
