// The day view's texts and decisions, kept out of the widgets.
#include "Features/Day/DayLogic.h"

#include "App/UI/TimeText.h"
#include "Features/Day/DayLayout.h"

#include <QStringList>
#include <algorithm>

namespace harbinet::dayLogic {

std::vector<EventInstance> allDayList(const std::vector<EventInstance>& instances) {
    std::vector<EventInstance> list;
    std::copy_if(instances.begin(), instances.end(), std::back_inserter(list),
                 [](const EventInstance& i) { return i.isAllDay; });
    return list;
}

std::vector<EventInstance> timedList(const std::vector<EventInstance>& instances, Instant midnight) {
    std::vector<EventInstance> list;
    std::copy_if(instances.begin(), instances.end(), std::back_inserter(list),
                 [midnight](const EventInstance& i) { return !i.isAllDay && i.end > midnight; });
    return list;
}

bool allDayExpanded(bool printing, std::optional<bool> choice, bool showMoreByDefault) {
    if (printing) {
        return true;
    }
    return choice.value_or(showMoreByDefault);
}

AllDaySection allDaySection(int count, int rows, bool expanded, bool printing) {
    rows = std::max(rows, 1);
    AllDaySection section;
    section.shown = expanded || count <= rows ? count : rows - 1;
    section.hidden = count - section.shown;
    if (section.hidden > 0) {
        section.link = AllDayLink::more;
    } else if (count > rows && expanded && !printing) {
        section.link = AllDayLink::fewer;
    }
    return section;
}

QString label(const EventInstance& instance, bool showPrivate, int subjectFormat) {
    if (instance.isPrivate && !showPrivate) {
        return QStringLiteral("Private");
    }
    const QString title =
        instance.subject.empty() ? QStringLiteral("(No title)") : QString::fromStdString(instance.subject);
    if (subjectFormat == 1) {
        const QStringList contacts =
            QString::fromStdString(instance.contacts).split(u'\t', Qt::SkipEmptyParts);
        if (!contacts.isEmpty()) {
            return contacts.front() + QStringLiteral(": ") + title;
        }
    }
    return title;
}

QString durationText(std::int64_t minutes) {
    if (minutes <= 59) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    const std::int64_t hours = minutes / 60;
    const std::int64_t rest = minutes % 60;
    return rest == 0 ? QStringLiteral("%1 h").arg(hours) : QStringLiteral("%1 h %2 min").arg(hours).arg(rest);
}

namespace {

QString clockText(Instant t, const Calendar& zone, bool use24Hour) {
    const LocalDateTime local = zone.split(t);
    return QString::fromStdString(timeText::format(local.hour, local.minute, use24Hour, false));
}

} // namespace

QString timeText(const EventInstance& instance, bool showStart, bool showDuration, const Calendar& zone,
                 bool use24Hour) {
    QStringList parts;
    if (showStart) {
        QString part = clockText(instance.start, zone, use24Hour);
        if (!showDuration) {
            part += QStringLiteral(" \u2013 ") + clockText(instance.end, zone, use24Hour);
        }
        parts.append(part);
    }
    if (showDuration) {
        const auto minutes =
            std::chrono::duration_cast<std::chrono::minutes>(instance.end - instance.start).count();
        parts.append(durationText(minutes));
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString hourLabel(Instant midnight, int minute, const Calendar& zone, bool use24Hour) {
    if (!dayLayout::isWholeHour(minute)) {
        return {};
    }
    // Elapsed hours, as the grid's positions are: on a daylight-saving day the labels after the
    // change read one hour off the wall clock, matching where the events are drawn.
    return clockText(midnight + std::chrono::hours{minute / 60}, zone, use24Hour)
        .remove(QStringLiteral(":00"));
}

int scrollMinute(int startOfDay) {
    return std::clamp(startOfDay, 0, 23) * 60;
}

CalendarEvent addAt(CalendarEvent event, Instant midnight, int minute, int defaultDuration) {
    event.start = midnight + std::chrono::minutes{minute};
    event.end = event.start + std::chrono::minutes{std::max(defaultDuration, 5)};
    return event;
}

} // namespace harbinet::dayLogic
