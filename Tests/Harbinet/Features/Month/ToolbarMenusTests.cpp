// Guards the month toolbar's menus: the category filter entries and their choices, the More
// menu's switches and commands, and the time-zone shift (a choice stores the zone, applies it
// and rebuilds at once, also when it is the zone already checked; the first entry clears it).
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "Features/Month/MonthToolbar.h"
#include "Features/Month/ToolbarButton.h"
#include "Features/Month/ToolbarMenus.h"
#include "QtSupport/FakeMonthModel.h"
#include "Support/TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

const QString kToolbarCheck = QString::fromUtf8("\u2713 ");

QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    }
    return out;
}

QAction* action(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    ADD_FAILURE() << "no entry " << text.toStdString() << " in " << texts(menu).join("|").toStdString();
    return nullptr;
}

class ToolbarMenusTest : public testing::Test {
protected:
    ToolbarMenusTest() : prefs(QString::fromStdString(dir.file("prefs.ini"))) {
        prefs.registerDefaults();
        windows = std::make_unique<WindowManager>(prefs);
        toolbar = std::make_unique<MonthToolbar>(MonthContext{model, prefs, *windows});
        ToolbarMenus::Hooks hooks;
        hooks.categories = [this] { return categories; };
        hooks.syncNow = [this] { ++syncs; };
        hooks.printMonth = [this] { ++prints; };
        hooks.systemZone = [] { return QStringLiteral("Not/AZone"); };
        hooks.quit = [this] { ++quits; };
        menus = new ToolbarMenus(*toolbar, MonthContext{model, prefs, *windows}, hooks);
    }
    ~ToolbarMenusTest() override {
        toolbar.reset();
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TempDir dir;
    Preferences prefs;
    FakeMonthModel model;
    std::unique_ptr<WindowManager> windows;
    std::unique_ptr<MonthToolbar> toolbar;
    ToolbarMenus* menus = nullptr;
    std::vector<Category> categories;
    int syncs = 0;
    int prints = 0;
    int quits = 0;
};

TEST_F(ToolbarMenusTest, CategoryFilterChoices) {
    menus->rebuildCategoryMenu();
    EXPECT_EQ(texts(menus->categoryMenu()), (QStringList{kToolbarCheck + "All categories", "---"}));

    categories = {Category{4, "Home", "00FF00", 0}, Category{9, "R&D", "FF0000", 1}};
    menus->rebuildCategoryMenu();
    EXPECT_EQ(texts(menus->categoryMenu()),
              (QStringList{kToolbarCheck + "All categories", "---", "Home", "R&&D"}));

    action(menus->categoryMenu(), "R&&D")->trigger();
    EXPECT_EQ(prefs.get(pref::categoryFilter), QStringList{"R&D"});
    EXPECT_EQ(model.reloads, 1);
    EXPECT_EQ(toolbar->categoryFilterButton()->symbol(), "line.3.horizontal.decrease.circle.fill");
    menus->rebuildCategoryMenu();
    EXPECT_EQ(texts(menus->categoryMenu()),
              (QStringList{"All categories", "---", "Home", kToolbarCheck + "R&&D"}));

    // The same entry again empties the filter.
    action(menus->categoryMenu(), kToolbarCheck + "R&&D")->trigger();
    EXPECT_TRUE(prefs.get(pref::categoryFilter).isEmpty());
    EXPECT_EQ(model.reloads, 2);

    // A stale name stays until "All categories" clears the filter; the key stays stored.
    prefs.set(pref::categoryFilter, QStringList{"Gone"});
    menus->rebuildCategoryMenu();
    EXPECT_EQ(texts(menus->categoryMenu()), (QStringList{"All categories", "---", "Home", "R&&D"}));
    action(menus->categoryMenu(), "Home")->trigger();
    EXPECT_EQ(prefs.get(pref::categoryFilter), (QStringList{"Gone", "Home"}));
    action(menus->categoryMenu(), "All categories")->trigger();
    EXPECT_TRUE(prefs.isStored(pref::categoryFilter));
    EXPECT_TRUE(prefs.get(pref::categoryFilter).isEmpty());
}

TEST_F(ToolbarMenusTest, TimeZoneShiftChoices) {
    menus->rebuildZoneMenu();
    const QStringList first = texts(menus->zoneMenu());
    ASSERT_EQ(first.size(), 19);
    EXPECT_EQ(first[0], kToolbarCheck + "This Computer's Time Zone (Not/AZone)");
    EXPECT_EQ(first[10], "Paris / Berlin");

    action(menus->zoneMenu(), "Paris / Berlin")->trigger();
    EXPECT_EQ(prefs.get(pref::timeZoneShift), "Europe/Paris");
    EXPECT_EQ(model.zoneApplications, 1);
    EXPECT_EQ(model.rebuilds, std::vector<bool>{true});
    EXPECT_EQ(model.notifications, 1);
    menus->rebuildZoneMenu();
    EXPECT_EQ(texts(menus->zoneMenu())[0], "This Computer's Time Zone (Not/AZone)");
    EXPECT_EQ(texts(menus->zoneMenu())[10], kToolbarCheck + "Paris / Berlin");

    // The checked zone chosen again is applied again; it does not switch the shift off.
    action(menus->zoneMenu(), kToolbarCheck + "Paris / Berlin")->trigger();
    EXPECT_EQ(prefs.get(pref::timeZoneShift), "Europe/Paris");
    EXPECT_EQ(model.zoneApplications, 2);
    EXPECT_EQ(model.rebuilds, (std::vector<bool>{true, true}));

    // The first entry clears the shift as the badge does.
    menus->rebuildZoneMenu();
    action(menus->zoneMenu(), "This Computer's Time Zone (Not/AZone)")->trigger();
    EXPECT_EQ(prefs.get(pref::timeZoneShift), "");
    EXPECT_EQ(model.rebuilds, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(model.zoneApplications, 3);

    // An identifier that names no zone reads as no shift.
    prefs.set(pref::timeZoneShift, "Mars/Base");
    menus->rebuildZoneMenu();
    EXPECT_EQ(texts(menus->zoneMenu())[0], kToolbarCheck + "This Computer's Time Zone (Not/AZone)");
}

TEST_F(ToolbarMenusTest, MoreMenuSwitchesAndCommands) {
    menus->rebuildMoreMenu();
    const QStringList entries = texts(menus->moreMenu());
    ASSERT_EQ(entries.size(), 17);
    EXPECT_EQ(menus->moreMenu()->actions()[7]->menu(), menus->zoneMenu());

    QAction* privateEvents = action(menus->moreMenu(), "Show Private");
    ASSERT_TRUE(privateEvents->isCheckable());
    EXPECT_FALSE(privateEvents->isChecked());
    privateEvents->trigger();
    EXPECT_TRUE(prefs.get(pref::showPrivate));
    EXPECT_EQ(model.reloads, 1);

    menus->rebuildMoreMenu();
    EXPECT_TRUE(action(menus->moreMenu(), "Show Private")->isChecked());
    EXPECT_TRUE(action(menus->moreMenu(), "Show Holidays")->isChecked());
    action(menus->moreMenu(), "Show Holidays")->trigger();
    EXPECT_FALSE(prefs.get(pref::showHolidays));
    EXPECT_TRUE(model.rebuilds.empty()); // a filter of what is drawn, as the others
    EXPECT_EQ(model.reloads, 2);
    action(menus->moreMenu(), "Show Weekly Recurring")->trigger();
    EXPECT_FALSE(prefs.get(pref::showWeeklyRecurring));
    EXPECT_EQ(model.reloads, 3);

    action(menus->moreMenu(), "Sync Now")->trigger();
    action(menus->moreMenu(), QString::fromUtf8("Print Month\u2026"))->trigger();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(prints, 1);
    action(menus->moreMenu(), QString::fromUtf8("Search\u2026"))->trigger();
    EXPECT_TRUE(windows->windowKeys().contains("search"));
    action(menus->moreMenu(), QString::fromUtf8("Add Event\u2026"))->trigger();
    EXPECT_EQ(model.newEvents.size(), 1u);
    const Theme before = prefs.theme();
    action(menus->moreMenu(), "Change Theme")->trigger();
    EXPECT_NE(prefs.theme(), before);
    prefs.set(pref::calendarShowing, true);
    action(menus->moreMenu(), "Hide Calendar")->trigger();
    EXPECT_FALSE(prefs.get(pref::calendarShowing));
    // The way out on a desktop without a tray icon.
    action(menus->moreMenu(), "Quit")->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(ToolbarMenusTest, ButtonsOpenTheirMenus) {
    toolbar->resize(1200, 40);
    toolbar->show();
    toolbar->moreButton(toolbarLogic::Arrangement::full)->click();
    EXPECT_TRUE(menus->moreMenu()->isVisible());
    EXPECT_EQ(menus->moreMenu()->actions().size(), 17); // built on opening
    menus->moreMenu()->hide();
    toolbar->categoryFilterButton()->click();
    EXPECT_TRUE(menus->categoryMenu()->isVisible());
    menus->categoryMenu()->hide();
}

} // namespace
} // namespace harbinet::test
