// One dated public holiday of one country, and the names by which a user's own event of the
// same day hides it.
#pragma once

#include "Util/Instant.h"

#include <set>
#include <string>
#include <string_view>

namespace harbinet {

struct HolidayInstance {
    Instant date{}; // 12:00:00 UTC of the holiday's day
    std::string subject;
    std::string emoji;
    std::string country;              // the country whose file defined it
    std::set<std::string> matchNames; // normalize() of the subject, every variation and every name

    // The matching key of a name: the text put into Unicode normalisation form C, lower-cased
    // (full case mapping, root locale), keeping only the code points that are Alphabetic or
    // have a numeric type. "New Year's Day" becomes "newyearsday", "Tag der Deutschen Einheit"
    // becomes "tagderdeutscheneinheit". Bytes that are not UTF-8 count as U+FFFD and drop out.
    static std::string normalize(std::string_view name);

    friend bool operator==(const HolidayInstance&, const HolidayInstance&) = default;
};

} // namespace harbinet
