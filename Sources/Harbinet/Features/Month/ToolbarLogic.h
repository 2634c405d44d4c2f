// The month toolbar's rules that are not pixels: the theme cycle, the symbols and tooltips
// that follow the settings, the time-zone badge, and the choice between the full and the
// compact arrangement.
//
// Ctrl stands for the Command key, and the tooltips that name a shortcut name it as Linux
// does ("Add an event (Ctrl+N)").
#pragma once

#include "App/UI/Theme.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace harbinet::toolbarLogic {

// The theme after `current` in the settings' order; after highContrastDark comes light.
Theme nextTheme(Theme current);

struct ButtonFace {
    QString symbol;
    QString tooltip;
    bool operator==(const ButtonFace&) const = default;
};

ButtonFace previousMonth();
ButtonFace nextMonth();
ButtonFace add();
ButtonFace search();
ButtonFace changeTheme();
ButtonFace holidays(bool showHolidays);
ButtonFace privateEvents(bool showPrivate);
ButtonFace completed(bool showCompleted);
ButtonFace alarms(bool anyDue);
ButtonFace settings();
ButtonFace more();
ButtonFace categoryFilter(bool filtering);
ButtonFace lock(bool locked);
// "Unlock" while locked, else "Lock".
QString lockAccessibleName(bool locked);
QString todayTooltip();

struct Badge {
    QString text; // the zone's abbreviation now, or its identifier
    QString tooltip;
    bool operator==(const Badge&) const = default;
};
// The badge while "TimeZoneShift" names a valid zone; none otherwise.
std::optional<Badge> timeZoneBadge(const QString& timeZoneShift, const QDateTime& now);

enum class Arrangement { full, compact };
// The full arrangement whenever its ideal width fits; the compact one otherwise, even when it
// does not fit either.
Arrangement arrangement(int fullIdealWidth, int offeredWidth);

} // namespace harbinet::toolbarLogic
