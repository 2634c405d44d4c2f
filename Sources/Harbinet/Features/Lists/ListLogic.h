// The texts of the alarm, search and deleted-events lists: when a search runs, what an empty
// list says, and the caption under each row's title.
//
// Dates follow the locale in a "medium" style (abbreviated month, no weekday: "Mar 5, 2024",
// "5 Mar 2024"); Qt has only long and short date formats, so the medium one is derived from
// the locale's long format. Times are the locale's short time.
#pragma once

#include "App/Model/DueAlarm.h"
#include "Records/CalendarEvent.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <vector>

namespace harbinet::listLogic {

// A search runs from this many user-perceived characters on.
inline constexpr int minimumSearchLength = 2;
// The most matches a search lists.
inline constexpr int searchLimit = 200;

// User-perceived characters (grapheme clusters), not bytes or UTF-16 units; spaces count.
int characterCount(const QString& text);
// Whether a change of the search field to `text` runs a search.
bool searchRuns(const QString& text);
// The empty state of the search list: "Type to search" below two characters, else "No matches".
QString emptySearchText(const QString& text);

// Medium date and short time of `t` in `zone`, the time 12- or 24-hour as "Use24Hour" says
// (the rule of the panel, the day view and the tray).
QString mediumDateShortTime(Instant t, const Calendar& zone, const QLocale& locale, bool use24Hour);
// Whether the locale writes times in 24 hours (its short time format has no AM/PM): the
// registered default of "Use24Hour".
bool uses24Hour(const QLocale& locale);

// The search's matches in date order, latest start first, by the day each one's caption names
// (an all-day event: its stored UTC day; a timed one: its day in `zone`); within a day the
// timed events latest first, then the all-day ones, which start the day; equal starts by
// subject. A series counts at its first start, the date its caption shows.
std::vector<CalendarEvent> inDateOrder(std::vector<CalendarEvent> events, const Calendar& zone);

// A search result's caption: the date (an all-day event: its stored UTC day, no time; a timed
// one: medium date and short time in `zone`), then " · repeats" for a repeating event, then
// " · " and the location when there is one.
QString searchDetail(const CalendarEvent& event, const Calendar& zone, const QLocale& locale, bool use24Hour);
// A due alarm's caption: the occurrence start, then " · " and the location when there is one;
// without the hour form, the locale's.
QString alarmDetail(const DueAlarm& alarm, const Calendar& zone, const QLocale& locale, bool use24Hour);
QString alarmDetail(const DueAlarm& alarm, const Calendar& zone, const QLocale& locale);
// A deleted event's caption: the event's date (and time), " · Deleted " and the time of the
// deletion.
QString deletedDetail(const CalendarEvent& event, const Calendar& zone, const QLocale& locale, bool use24Hour);
// The stepper's label.
QString rescheduleLabel(int minutes);

} // namespace harbinet::listLogic
