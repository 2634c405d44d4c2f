// One row of a holiday file: a named holiday, its first day and how it repeats.
#pragma once

#include "Util/DayKey.h"

#include <string>
#include <vector>

namespace harbinet {

struct HolidayDefinition {
    std::string subject;                 // trimmed, never empty
    DayKey startDay{};                   // the first day (and the only one without a rule)
    std::string rrule;                   // RRULE text without the "RRULE:" prefix; may be empty
    std::vector<std::string> variations; // other names of the same holiday, trimmed, none empty
    std::string emoji;                   // may be empty

    friend bool operator==(const HolidayDefinition&, const HolidayDefinition&) = default;
};

} // namespace harbinet
