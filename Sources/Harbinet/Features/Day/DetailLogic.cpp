// The event card's texts and colour: the occurrence's interval, the colour bar from the event's
// first category, the title and note under the privacy setting, and the time line.
#include "Features/Day/DetailLogic.h"

#include "App/UI/MediumDate.h"
#include "App/UI/TimeText.h"
#include "Util/ColorHex.h"
#include "Util/DayKey.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>

namespace harbinet::detailLogic {

// Turns an event and an optional occurrence start into what the card displays, without touching
// widgets or stored state. The time line rests on the interval computed here, which moves the
// event's length to the occurrence's start: an event from 9:00 to 10:30 with an occurrence at
// 14:00 gives 14:00 to 15:30. An end before the start counts as length zero.
Interval shownInterval(const CalendarEvent& event, std::optional<Instant> instanceStart) {
    const Instant start = instanceStart.value_or(event.start);
    const auto length = std::max(event.end - event.start, Instant::duration{0});
    return {start, start + length};
}

// The search stops at the first category with the name; if its colour text is unreadable, a later
// one of the same name is not tried. Both fallback colours are fully opaque.
Argb barColor(const CalendarEvent& event, const std::vector<Category>& categories) {
    const std::string& wanted = event.primaryCategory();
    if (!wanted.empty()) {
        const auto found = std::find_if(categories.begin(), categories.end(),
                                        [&](const Category& c) { return c.name == wanted; });
        if (found != categories.end()) {
            return colorHex::argb(found->color).value_or(Argb{0xFF4A90D9});
        }
    }
    return Argb{0xFF1A8FE3};
}

// An empty subject gives an empty title here, whereas the day view's label puts "(No title)".
QString title(const CalendarEvent& event, bool showPrivate) {
    return event.isPrivate && !showPrivate ? QStringLiteral("Private")
                                           : QString::fromStdString(event.subject);
}

bool showsNote(const CalendarEvent& event, bool showPrivate) {
    return !event.note.empty() && (!event.isPrivate || showPrivate);
}

// Each tab becomes a separator, so two tabs in a row leave an empty entry between two commas.
QString contactsText(const std::string& contacts) {
    return QString::fromStdString(contacts).replace(u'\t', QStringLiteral(", "));
}

namespace {

QDate dateOf(DayKey day) {
    return QDate(day.year(), day.month(), day.day());
}

} // namespace

QString timeText(const CalendarEvent& event, std::optional<Instant> instanceStart, const Calendar& zone,
                 bool use24Hour, const QLocale& locale) {
    const Interval shown = shownInterval(event, instanceStart);
    const QString separator = QStringLiteral(" \u2013 ");
    if (event.allDay) {
        // All-day events are stored at 12:00 UTC of their first and last days.
        const DayKey first = DayKey::utc(shown.start);
        // Reading the day in UTC keeps the date the same everywhere; in a zone 13 hours ahead,
        // 12:00 UTC would already be the next day.
        QString text = locale.toString(dateOf(first), QLocale::LongFormat);
        // An event stored from the 3rd to the 5th whose occurrence starts on the 10th shows the
        // 10th to the 12th.
        if (DayKey::utc(event.start) != DayKey::utc(event.end)) {
            text += separator + mediumDate(dateOf(DayKey::utc(shown.end)), locale);
        }
        return text;
    }
    // Timed events, unlike all-day ones, are split in the given calendar's zone.
    const LocalDateTime start = zone.split(shown.start);
    const LocalDateTime end = zone.split(shown.end);
    return locale.toString(dateOf(start.dayKey()), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(QTime(start.hour, start.minute), QLocale::ShortFormat) + separator +
           QString::fromStdString(timeText::format(end.hour, end.minute, use24Hour, false));
}

} // namespace harbinet::detailLogic
