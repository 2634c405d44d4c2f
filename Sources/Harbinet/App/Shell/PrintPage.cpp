// What one print job puts on paper: the shown month on a landscape page, or one day's timeline on
// a portrait page, with the hours the day page covers.
#include "App/Shell/PrintPage.h"

#include <algorithm>

namespace harbinet {

PrintPage PrintPage::dayPage(DayKey day, int reportStartTime, int reportDuration) {
    PrintPage page;
    page.kind = Kind::day;
    page.day = day;
    page.startHour = std::clamp(reportStartTime, 0, 23);
    page.hours = std::max(reportDuration, 1);
    return page;
}

} // namespace harbinet
