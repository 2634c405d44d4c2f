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
