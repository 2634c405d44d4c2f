// The event card's texts and colour: the occurrence's interval, the colour bar from the
// event's first category, the title and note under the privacy setting, and the time line.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/Category.h"
#include "Util/Argb.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

namespace harbinet::detailLogic {

struct Interval {
    Instant start{};
    Instant end{};
    friend bool operator==(const Interval&, const Interval&) = default;
};

// The occurrence's start (the event's own when none) and the event's length, never negative.
Interval shownInterval(const CalendarEvent& event, std::optional<Instant> instanceStart);

// The colour of the first stored category named exactly as the event's first category:
// 0x1A8FE3 when there is none, 0x4A90D9 when its colour text is not a colour.
Argb barColor(const CalendarEvent& event, const std::vector<Category>& categories);

// "Private" for a private event unless "ShowPrivate"; else the subject.
QString title(const CalendarEvent& event, bool showPrivate);
// The note is shown when there is one and the event is not private (or "ShowPrivate").
bool showsNote(const CalendarEvent& event, bool showPrivate);
// The linked contacts, tab-separated in the store, as "Ann, Bob".
QString contactsText(const std::string& contacts);

// All-day: the full date of the first UTC day, and " – " with the medium date of the last one
// when they differ. Timed: the full date and short time of the start, " – " and the end's time
// of day alone (per "Use24Hour"), even when it ends on a later day.
QString timeText(const CalendarEvent& event, std::optional<Instant> instanceStart, const Calendar& zone,
                 bool use24Hour, const QLocale& locale);

} // namespace harbinet::detailLogic
