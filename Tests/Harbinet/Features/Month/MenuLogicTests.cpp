// Guards the toolbar menus' entries: the category filter as a set with its "✓ " marks (empty
// store, stale names, "&" in names), the seventeen shift zones and their check mark (no shift,
// a listed zone, a valid unlisted zone, an identifier that names no zone), and the More menu.
#include "App/Preferences/PreferenceKeys.h"
#include "Features/Month/MenuLogic.h"
#include "Util/Calendar.h"

#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

using menuLogic::MenuEntry;
using Kind = MenuEntry::Kind;

const QString kCheck = QString::fromUtf8("\u2713 ");

Category category(std::int64_t id, const char* name) {
    return Category{id, name, "4A90D9", 0};
}

QStringList titles(const std::vector<MenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries) {
        out << (e.kind == Kind::separator ? QStringLiteral("---") : e.title);
    }
    return out;
}

TEST(CategoryMenu, EntriesForStoreAndFilter) {
    struct Case {
        const char* what;
        std::vector<Category> categories;
        QStringList filter;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"empty store", {}, {}, {kCheck + "All categories", "---"}},
        {"no filter",
         {category(1, "Home"), category(2, "Work")},
         {},
         {kCheck + "All categories", "---", "Home", "Work"}},
        {"one chosen",
         {category(1, "Home"), category(2, "Work")},
         {"Work"},
         {"All categories", "---", "Home", kCheck + "Work"}},
        // A name no category has any more stays in the filter: nothing is checked.
        {"stale name", {category(1, "Home")}, {"Gone"}, {"All categories", "---", "Home"}},
        {"case matters", {category(1, "work")}, {"Work"}, {"All categories", "---", "work"}},
        // Names are outside text: "&" is doubled so the menu shows it instead of a mnemonic.
        {"ampersand", {category(1, "R&D")}, {"R&D"}, {"All categories", "---", kCheck + "R&&D"}},
        // A tab would open the menu's shortcut column.
        {"tab", {category(1, "Q1\tplans")}, {}, {kCheck + "All categories", "---", "Q1 plans"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = menuLogic::categoryEntries(c.categories, c.filter);
        EXPECT_EQ(titles(entries), c.expected);
        for (std::size_t i = 2; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].id, QString::number(c.categories[i - 2].id));
        }
    }
}

TEST(CategoryMenu, ToggleTreatsTheFilterAsASet) {
    struct Case {
        QStringList filter;
        QString name;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {{}, "Work", {"Work"}},
        {{"Work"}, "Work", {}},
        {{"Home", "Work"}, "Home", {"Work"}},
        {{"Work", "Home", "Work"}, "Work", {"Home"}}, // repeats carry no meaning
        {{"Home", "Home"}, "Work", {"Home", "Work"}},
        {{"work"}, "Work", {"work", "Work"}}, // whole texts, case matters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menuLogic::toggledFilter(c.filter, c.name), c.expected) << c.filter.join(",").toStdString();
    }
    // Choosing an entry twice gives back the empty filter.
    EXPECT_TRUE(menuLogic::toggledFilter(menuLogic::toggledFilter({}, "Home"), "Home").isEmpty());
}

TEST(ZoneMenu, SeventeenZonesInOrder) {
    const auto& zones = menuLogic::shiftZones();
    ASSERT_EQ(zones.size(), 17u);
    EXPECT_EQ(zones.front(), (menuLogic::ShiftZone{"America/New_York", "Eastern (New York)"}));
    EXPECT_EQ(zones[8], (menuLogic::ShiftZone{"Europe/Paris", "Paris / Berlin"}));
    EXPECT_EQ(zones[11], (menuLogic::ShiftZone{"Asia/Kolkata", "India"}));
    EXPECT_EQ(zones.back(), (menuLogic::ShiftZone{"UTC", "UTC"}));
    for (const auto& zone : zones) {
        EXPECT_TRUE(Calendar::named(zone.id.toStdString())) << zone.id.toStdString();
    }
}

TEST(ZoneMenu, CheckMarkFollowsTheStoredShift) {
    struct Case {
        const char* stored;
        int checked; // index of the checked entry, -1 for none
    };
    const std::vector<Case> cases{
        {"", 0},
        {"Europe/Paris", 2 + 8},
        {"UTC", 2 + 16},
        {"Foo/Bar", 0},         // names no zone: reads as no shift
        {"Asia/Kathmandu", -1}, // a real zone the list does not offer: nothing is checked
        {"europe/paris", 0},    // identifiers are exact: this one names no zone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto entries = menuLogic::zoneEntries(c.stored, "GMT");
        ASSERT_EQ(entries.size(), 19u);
        EXPECT_EQ(entries[1].kind, Kind::separator);
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            if (i == 1) {
                continue;
            }
            EXPECT_EQ(entries[i].title.startsWith(kCheck), i == c.checked) << i;
        }
        EXPECT_EQ(entries[0].title.mid(entries[0].title.startsWith(kCheck) ? 2 : 0),
                  "This Computer's Time Zone (GMT)");
        EXPECT_EQ(entries[10].title.endsWith("Paris / Berlin"), true);
        EXPECT_EQ(entries[10].id, "Europe/Paris");
    }
}

TEST(ZoneMenu, SystemZoneNameFallsBackToTheIdentifier) {
    EXPECT_EQ(menuLogic::systemZoneName("Not/AZone"), "Not/AZone");
    EXPECT_FALSE(menuLogic::systemZoneName("Europe/Paris").isEmpty());
}

TEST(MoreMenu, EntriesInOrder) {
    const auto entries = menuLogic::moreEntries();
    EXPECT_EQ(titles(entries),
              (QStringList{"Add Event\u2026", "Search\u2026", "Change Theme", "Show Holidays", "Show Private",
                           "Show Completed", "Show Weekly Recurring", "Time Zone Shift", "---",
                           "Alarms\u2026", "Print Month\u2026", "Restore Deleted\u2026", "---", "Sync Now",
                           "Settings\u2026", "Hide Calendar", "Quit"}));
    EXPECT_EQ(entries[3], (MenuEntry{Kind::toggle, "Show Holidays", pref::showHolidays.key()}));
    EXPECT_EQ(entries[4].id, pref::showPrivate.key());
    EXPECT_EQ(entries[5].id, pref::showCompleted.key());
    EXPECT_EQ(entries[6].id, pref::showWeeklyRecurring.key());
    EXPECT_EQ(entries[7].kind, Kind::submenu);
}

} // namespace
} // namespace harbinet::test
