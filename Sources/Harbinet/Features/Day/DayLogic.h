// The day view's texts and decisions, kept out of the widgets: which instances go where, the
// all-day section's counts and link, a block's title and time text, the hour labels, the row
// scrolled to on opening and the new event a double click on a row creates.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/EventInstance.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace harbinet::dayLogic {

// The all-day instances of the day's list, in its order.
std::vector<EventInstance> allDayList(const std::vector<EventInstance>& instances);
// The timed instances that reach into the day: one that ends exactly at `midnight` is left out.
std::vector<EventInstance> timedList(const std::vector<EventInstance>& instances, Instant midnight);

enum class AllDayLink { none, more, fewer };

struct AllDaySection {
    int shown = 0;  // the first `shown` chips of the all-day list
    int hidden = 0; // the count of the "+N more" link
    AllDayLink link = AllDayLink::none;
    friend bool operator==(const AllDaySection&, const AllDaySection&) = default;
};

// Expanded when printing, else the user's choice once made, else "ShowMoreByDefault".
bool allDayExpanded(bool printing, std::optional<bool> choice, bool showMoreByDefault);
// `count` chips with "AlldayRows" = `rows`; collapsed, the last row gives way to the link.
AllDaySection allDaySection(int count, int rows, bool expanded, bool printing);

// "Private" for a private event unless "ShowPrivate"; else the subject or "(No title)", with
// "CalendarFormatDayView" 1 preceded by the first linked contact and ": ".
QString label(const EventInstance& instance, bool showPrivate, int subjectFormat);
// "45 min", "2 h", "1 h 30 min".
QString durationText(std::int64_t minutes);
// Start (and " – " end while the duration is off) and the duration, joined by " · ".
QString timeText(const EventInstance& instance, bool showStart, bool showDuration, const Calendar& zone,
                 bool use24Hour);
// The label of the row for `minute`: the time of `midnight` plus minute / 60 elapsed hours with
// every ":00" removed ("9 AM", "13"); empty on rows that are not whole hours.
QString hourLabel(Instant midnight, int minute, const Calendar& zone, bool use24Hour);
// The row scrolled to the top when the window opens: "StartOfDay" clamped to 0...23, in minutes.
int scrollMinute(int startOfDay);
// The new event of a double click on the row of `minute`: from midnight + minute minutes, for
// max("DefaultDuration", 5) minutes.
CalendarEvent addAt(CalendarEvent event, Instant midnight, int minute, int defaultDuration);

} // namespace harbinet::dayLogic
