// The month toolbar's rules that are not pixels: the theme cycle, the symbols and tooltips that
// follow the settings, the time-zone badge, and the choice between the full and the compact
// arrangement.
#include "Features/Month/ToolbarLogic.h"

#include <QTimeZone>
#include <algorithm>

namespace harbinet::toolbarLogic {

Theme nextTheme(Theme current) {
    constexpr auto all = theme::allCases();
    const auto* it = std::find(all.begin(), all.end(), current);
    if (it == all.end() || it + 1 == all.end()) {
        return all.front();
    }
    return *(it + 1);
}

ButtonFace previousMonth() {
    return {QStringLiteral("chevron.left"), QStringLiteral("Previous month (\u2190)")};
}

ButtonFace nextMonth() {
    return {QStringLiteral("chevron.right"), QStringLiteral("Next month (\u2192)")};
}

QString todayTooltip() {
    return QStringLiteral("Go to today (Home)");
}

ButtonFace add() {
    return {QStringLiteral("plus"), QStringLiteral("Add an event (Ctrl+N)")};
}

ButtonFace search() {
    return {QStringLiteral("magnifyingglass"), QStringLiteral("Search (Ctrl+F)")};
}

ButtonFace changeTheme() {
    return {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Change theme")};
}

// The toggles' tooltips say what a press does now, as the completed-events toggle's does.
ButtonFace holidays(bool showHolidays) {
    return {showHolidays ? QStringLiteral("flag.fill") : QStringLiteral("flag"),
            showHolidays ? QStringLiteral("Hide holidays") : QStringLiteral("Show holidays")};
}

ButtonFace privateEvents(bool showPrivate) {
    return {showPrivate ? QStringLiteral("eye") : QStringLiteral("eye.slash"),
            showPrivate ? QStringLiteral("Hide private events") : QStringLiteral("Show private events")};
}

ButtonFace completed(bool showCompleted) {
    if (showCompleted) {
        return {QStringLiteral("checkmark.circle"), QStringLiteral("Hide completed events")};
    }
    return {QStringLiteral("checkmark.circle.badge.xmark"), QStringLiteral("Show completed events")};
}

ButtonFace alarms(bool anyDue) {
    return {anyDue ? QStringLiteral("bell.badge.fill") : QStringLiteral("bell"), QStringLiteral("Alarms")};
}

ButtonFace settings() {
    return {QStringLiteral("gearshape"), QStringLiteral("Settings")};
}

ButtonFace more() {
    return {QStringLiteral("ellipsis.circle"), QStringLiteral("More")};
}

ButtonFace categoryFilter(bool filtering) {
    return {filtering ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                      : QStringLiteral("line.3.horizontal.decrease.circle"),
            QStringLiteral("Category filter")};
}

ButtonFace lock(bool locked) {
    if (locked) {
        return {QStringLiteral("lock.fill"), QStringLiteral("Unlock the calendar")};
    }
    return {QStringLiteral("lock.open"), QStringLiteral("Lock the calendar so it can't be moved or clicked")};
}

QString lockAccessibleName(bool locked) {
    return locked ? QStringLiteral("Unlock") : QStringLiteral("Lock");
}

std::optional<Badge> timeZoneBadge(const QString& timeZoneShift, const QDateTime& now) {
    if (timeZoneShift.isEmpty()) {
        return std::nullopt;
    }
    const QTimeZone zone(timeZoneShift.toUtf8());
    if (!zone.isValid()) {
        return std::nullopt;
    }
    QString text = zone.abbreviation(now);
    if (text.isEmpty()) {
        text = timeZoneShift;
    }
    return Badge{text, QStringLiteral("Showing times in ") + timeZoneShift +
                           QStringLiteral(". Click to go back to this computer's time zone.")};
}

Arrangement arrangement(int fullIdealWidth, int offeredWidth) {
    return fullIdealWidth <= offeredWidth ? Arrangement::full : Arrangement::compact;
}

} // namespace harbinet::toolbarLogic
