// Times of day as the calendar shows them on chips, in the day view, in the tray popup and in
// alarm notifications.
//
// 24-hour texts are "H:mm" ("21:00", "9:05"). 12-hour texts are "h:mm AM"/"h:mm PM"; the short
// form uses "a"/"p", then drops ":00 " and every space, so 21:00 is "9p" and 21:30 "9:30p".
// The AM/PM symbols are fixed here rather than taken from the locale, so the short form's
// compaction always applies.
#pragma once

#include <string>

namespace harbinet::timeText {

// The text of the local time `hour`:`minute` (hour 0-23, minute 0-59).
std::string format(int hour, int minute, bool use24Hour, bool shortForm);

} // namespace harbinet::timeText
