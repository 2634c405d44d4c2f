// The texts of the alarm, search and deleted-events lists: when a search runs, what an empty list
// says, and the caption under each row's title.
#include "Features/Lists/ListLogic.h"

#include "App/UI/MediumDate.h"
#include "App/UI/QtText.h"
#include "App/UI/TimeText.h"
#include "Util/DayKey.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTime>
#include <algorithm>

namespace harbinet::listLogic {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

int characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

bool searchRuns(const QString& text) {
    return characterCount(text) >= minimumSearchLength;
}

QString emptySearchText(const QString& text) {
    return searchRuns(text) ? QStringLiteral("No matches") : QStringLiteral("Type to search");
}

QString mediumDateShortTime(Instant t, const Calendar& zone, const QLocale& locale, bool use24Hour) {
    const LocalDateTime local = zone.split(t);
    return mediumDate(QDate(local.year, local.month, local.day), locale) + QStringLiteral(", ") +
           QString::fromStdString(timeText::format(local.hour, local.minute, use24Hour, false));
}

bool uses24Hour(const QLocale& locale) {
    return !locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

namespace {

QString eventDate(const CalendarEvent& event, const Calendar& zone, const QLocale& locale, bool use24Hour) {
    if (event.allDay) {
        // All-day events are stored at 12:00 UTC of their days: the UTC day is the event's
        // day in every zone.
        const DayKey day = DayKey::utc(event.start);
        return mediumDate(QDate(day.year(), day.month(), day.day()), locale);
    }
    return mediumDateShortTime(event.start, zone, locale, use24Hour);
}

} // namespace

std::vector<CalendarEvent> inDateOrder(std::vector<CalendarEvent> events, const Calendar& zone) {
    struct Keyed {
        DayKey day;
        bool allDay = false;
        const CalendarEvent* event = nullptr;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(events.size());
    for (const CalendarEvent& event : events) {
        // All-day events are stored at 12:00 UTC of their days, which in zones far from UTC
        // is another day, and anywhere lies among the timed events of the day.
        keyed.push_back({.day = event.allDay ? DayKey::utc(event.start) : DayKey::from(event.start, zone),
                         .allDay = event.allDay,
                         .event = &event});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.day != b.day) {
            return a.day > b.day;
        }
        if (a.allDay != b.allDay) {
            return b.allDay; // an all-day event starts its day, so it is the day's earliest
        }
        if (a.event->start != b.event->start) {
            return a.event->start > b.event->start;
        }
        return a.event->subject < b.event->subject;
    });
    std::vector<CalendarEvent> sorted;
    sorted.reserve(events.size());
    for (const Keyed& entry : keyed) {
        sorted.push_back(*entry.event);
    }
    return sorted;
}

QString searchDetail(const CalendarEvent& event, const Calendar& zone, const QLocale& locale, bool use24Hour) {
    QString text = eventDate(event, zone, locale, use24Hour);
    if (event.isRecurring()) {
        text += separator + QStringLiteral("repeats");
    }
    if (!event.location.empty()) {
        text += separator + qtText(event.location);
    }
    return text;
}

QString alarmDetail(const DueAlarm& alarm, const Calendar& zone, const QLocale& locale) {
    return alarmDetail(alarm, zone, locale, uses24Hour(locale));
}

QString alarmDetail(const DueAlarm& alarm, const Calendar& zone, const QLocale& locale, bool use24Hour) {
    QString text = mediumDateShortTime(alarm.instanceStart, zone, locale, use24Hour);
    if (!alarm.location.empty()) {
        text += separator + qtText(alarm.location);
    }
    return text;
}

QString deletedDetail(const CalendarEvent& event, const Calendar& zone, const QLocale& locale, bool use24Hour) {
    // The event's own date first: that is what the user looks for among similar subjects.
    return eventDate(event, zone, locale, use24Hour) + separator + QStringLiteral("Deleted ") +
           mediumDateShortTime(event.modifiedPC, zone, locale, use24Hour);
}

QString rescheduleLabel(int minutes) {
    return QStringLiteral("Reschedule in %1 min").arg(minutes);
}

} // namespace harbinet::listLogic
