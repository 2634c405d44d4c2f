// What one print job puts on paper: the shown month on a landscape page, or one day's
// timeline on a portrait page, with the hours the day page covers.
#pragma once

#include "Util/DayKey.h"

namespace harbinet {

struct PrintPage {
    enum class Kind { month, day };
    Kind kind = Kind::month;
    DayKey day;        // day page
    int startHour = 0; // day page: first printed hour, 0...23
    int hours = 24;    // day page: printed hours, at least 1

    // The page sizes in points: the month grid and the day timeline are laid out at these
    // sizes and scaled to fit the paper.
    static constexpr int monthWidth = 1000;
    static constexpr int monthHeight = 760;
    static constexpr int dayWidth = 640;
    static constexpr int dayHeight = 900;

    static PrintPage month() { return {}; }
    // "ReportStartTime" clamped to 0...23 and "ReportDuration" raised to at least 1; no upper
    // limit on the hours, the day page shows what fits before midnight.
    static PrintPage dayPage(DayKey day, int reportStartTime, int reportDuration);

    bool landscape() const { return kind == Kind::month; }

    friend bool operator==(const PrintPage&, const PrintPage&) = default;
};

} // namespace harbinet
