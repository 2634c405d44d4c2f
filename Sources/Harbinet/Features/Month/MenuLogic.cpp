// The entries of the month toolbar's menus, as data: the category filter menu, the More menu and
// its Time Zone Shift submenu.
#include "Features/Month/MenuLogic.h"

#include "App/Preferences/PreferenceKeys.h"
#include "App/UI/MenuText.h"
#include "Util/Calendar.h"

#include <QTimeZone>

namespace harbinet::menuLogic {

namespace {

const QString kCheck = QStringLiteral("\u2713 ");

MenuEntry separator() {
    return {MenuEntry::Kind::separator, {}, {}};
}

} // namespace

const std::vector<ShiftZone>& shiftZones() {
    static const std::vector<ShiftZone> zones{
        {QStringLiteral("America/New_York"), QStringLiteral("Eastern (New York)")},
        {QStringLiteral("America/Chicago"), QStringLiteral("Central (Chicago)")},
        {QStringLiteral("America/Denver"), QStringLiteral("Mountain (Denver)")},
        {QStringLiteral("America/Phoenix"), QStringLiteral("Arizona (Phoenix)")},
        {QStringLiteral("America/Los_Angeles"), QStringLiteral("Pacific (Los Angeles)")},
        {QStringLiteral("America/Anchorage"), QStringLiteral("Alaska")},
        {QStringLiteral("Pacific/Honolulu"), QStringLiteral("Hawaii")},
        {QStringLiteral("Europe/London"), QStringLiteral("London")},
        {QStringLiteral("Europe/Paris"), QStringLiteral("Paris / Berlin")},
        {QStringLiteral("Europe/Athens"), QStringLiteral("Athens")},
        {QStringLiteral("Asia/Dubai"), QStringLiteral("Dubai")},
        {QStringLiteral("Asia/Kolkata"), QStringLiteral("India")},
        {QStringLiteral("Asia/Singapore"), QStringLiteral("Singapore")},
        {QStringLiteral("Asia/Tokyo"), QStringLiteral("Tokyo")},
        {QStringLiteral("Australia/Sydney"), QStringLiteral("Sydney")},
        {QStringLiteral("Pacific/Auckland"), QStringLiteral("Auckland")},
        {QStringLiteral("UTC"), QStringLiteral("UTC")},
    };
    return zones;
}

QString checkTitle(const QString& title, bool chosen) {
    return chosen ? kCheck + title : title;
}

std::vector<MenuEntry> categoryEntries(const std::vector<Category>& categories, const QStringList& filter) {
    std::vector<MenuEntry> entries;
    entries.push_back(
        {MenuEntry::Kind::command, checkTitle(QStringLiteral("All categories"), filter.isEmpty()), {}});
    entries.push_back(separator());
    for (const Category& category : categories) {
        const QString name = QString::fromStdString(category.name);
        entries.push_back({MenuEntry::Kind::command, checkTitle(menuText(name), filter.contains(name)),
                           QString::number(category.id)});
    }
    return entries;
}

QStringList toggledFilter(const QStringList& filter, const QString& name) {
    QStringList set;
    for (const QString& entry : filter) {
        if (!set.contains(entry)) {
            set.push_back(entry);
        }
    }
    if (set.contains(name)) {
        set.removeAll(name);
    } else {
        set.push_back(name);
    }
    return set;
}

QString systemZoneName(const QString& zoneId) {
    const QTimeZone zone(zoneId.toUtf8());
    const QString name =
        zone.isValid() ? zone.displayName(QTimeZone::GenericTime, QTimeZone::ShortName) : QString();
    return name.isEmpty() ? zoneId : name;
}

std::vector<MenuEntry> zoneEntries(const QString& stored, const QString& systemZoneName) {
    // An identifier that names no zone (removed from the zone database, or written by hand)
    // shows times in this computer's zone, so the menu says so.
    const bool noShift = stored.isEmpty() || !Calendar::named(stored.toStdString());
    std::vector<MenuEntry> entries;
    entries.push_back({MenuEntry::Kind::command,
                       checkTitle(QStringLiteral("This Computer's Time Zone (") + menuText(systemZoneName) +
                                      QLatin1Char(')'),
                                  noShift),
                       {}});
    entries.push_back(separator());
    for (const ShiftZone& zone : shiftZones()) {
        entries.push_back(
            {MenuEntry::Kind::command, checkTitle(zone.label, !noShift && stored == zone.id), zone.id});
    }
    return entries;
}

std::vector<MenuEntry> moreEntries() {
    using Kind = MenuEntry::Kind;
    const auto command = [](const char* title, const char* id) {
        return MenuEntry{Kind::command, QString::fromUtf8(title), QString::fromLatin1(id)};
    };
    const auto toggle = [](const char* title, const PrefKey<bool>& key) {
        return MenuEntry{Kind::toggle, QString::fromUtf8(title), key.key()};
    };
    return {
        command("Add Event\u2026", "add"),
        command("Search\u2026", "search"),
        command("Change Theme", "theme"),
        toggle("Show Holidays", pref::showHolidays),
        toggle("Show Private", pref::showPrivate),
        toggle("Show Completed", pref::showCompleted),
        toggle("Show Weekly Recurring", pref::showWeeklyRecurring),
        MenuEntry{Kind::submenu, QStringLiteral("Time Zone Shift"), QStringLiteral("timeZoneShift")},
        separator(),
        command("Alarms\u2026", "alarms"),
        command("Print Month\u2026", "print"),
        command("Restore Deleted\u2026", "restore"),
        separator(),
        command("Sync Now", "sync"),
        command("Settings\u2026", "settings"),
        command("Hide Calendar", "hide"),
        // Without a tray icon (a desktop whose panel shows none) the window is the only way to quit.
        command("Quit", "quit"),
    };
}

} // namespace harbinet::menuLogic
