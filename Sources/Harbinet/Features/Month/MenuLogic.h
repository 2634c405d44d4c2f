// The entries of the month toolbar's menus, as data: the category filter menu, the More menu
// and its Time Zone Shift submenu. The widgets build their QMenus from these lists each time a
// menu opens, so a change made elsewhere shows the next time.
//
// List menus mark the chosen entries with the title prefix "✓ " (U+2713 and a space), part of
// the text; the More menu's switches use the real check mark of a checkable action. Titles that
// carry outside text (category names) have every "&" doubled, so a menu shows them as typed
// instead of turning the next letter into a mnemonic.
#pragma once

#include "Records/Category.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace harbinet::menuLogic {

struct MenuEntry {
    enum class Kind { command, separator, toggle, submenu };
    Kind kind = Kind::command;
    QString title; // the action text, mnemonics escaped
    QString id;    // category id (decimal), zone id ("" = this computer's zone), or a preference key
    bool operator==(const MenuEntry&) const = default;
};

struct ShiftZone {
    QString id;    // IANA identifier
    QString label; // shown as it stands
    bool operator==(const ShiftZone&) const = default;
};

// The seventeen zones the time-zone shift offers, in menu order.
const std::vector<ShiftZone>& shiftZones();

// "✓ " + title when `chosen`, else the title alone.
QString checkTitle(const QString& title, bool chosen);

// "✓ All categories" / "All categories", a separator, then one entry per category in the
// order given, checked when its exact name is in `filter`.
std::vector<MenuEntry> categoryEntries(const std::vector<Category>& categories, const QStringList& filter);
// The filter as a set after choosing `name`: removed when present, else added. Each name is
// kept once; the order carries no meaning.
QStringList toggledFilter(const QStringList& filter, const QString& name);

// The name of this computer's own zone for the first submenu entry: the zone's short generic
// name, or its identifier when it has none.
QString systemZoneName(const QString& zoneId);
// "[✓ ]This Computer's Time Zone (N)", a separator, then the seventeen zones. `stored` is
// "TimeZoneShift": empty, or an identifier that names no zone, reads as no shift (the first
// entry is checked); a valid identifier outside the list checks nothing.
std::vector<MenuEntry> zoneEntries(const QString& stored, const QString& systemZoneName);

// The More menu in order: commands (id = the command), the four switches (id = their
// preference key), the "Time Zone Shift" submenu and two separators.
std::vector<MenuEntry> moreEntries();

} // namespace harbinet::menuLogic
