// One calendar of the operating system's calendar store, as the Apple Calendar connector reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harbinet {

struct SystemCalendar {
    std::string identifier;
    std::string title;
    std::optional<std::string> accountTitle; // the title of the calendar's account, when it has one
    // The calendar's colour converted to sRGB: red, green, blue (and alpha), nominally 0...1 but
    // an extended-range colour may fall outside. Fewer than three components when the colour has
    // no sRGB form (a grey given as white and alpha, or a pattern).
    std::vector<double> srgbComponents;
    bool allowsContentModifications = true;

    friend bool operator==(const SystemCalendar&, const SystemCalendar&) = default;
};

} // namespace harbinet
