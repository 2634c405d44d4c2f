// One row of a holiday file: a named holiday, its first day and how it repeats.
#pragma once

#include "Util/DayKey.h"

#include <map>
#include <string>
#include <vector>

namespace harbinet {

struct HolidayDefinition {
    std::string subject;                 // trimmed, never empty
    DayKey startDay{};                   // the first day (and the only one without a rule)
    std::string rrule;                   // RRULE text without the "RRULE:" prefix; may be empty
    std::vector<std::string> variations; // other names of the same holiday, trimmed, none empty
    std::string emoji;                   // may be empty
    // The holiday's name in the country's own languages, by lower-case ISO 639 language code
    // ("de" -> "Neujahr"), from the file's "Subject (<code>)" columns; trimmed, none empty.
    std::map<std::string, std::string> names;

    friend bool operator==(const HolidayDefinition&, const HolidayDefinition&) = default;
};

} // namespace harbinet
