// Guards the month toolbar's theme cycle, the faces that follow the settings, the time-zone
// badge and the choice of arrangement.
#include "App/Month/MonthLogic.h"
#include "Features/Month/ToolbarLogic.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace toolbarLogic;

TEST(ToolbarLogic, ThemeCycleWrapsAndStartsUnknownNamesAtDarkTransparent) {
    const std::pair<Theme, Theme> cases[] = {
        {Theme::light, Theme::lightTransparent},
        {Theme::lightTransparent, Theme::dark},
        {Theme::dark, Theme::darkTransparent},
        {Theme::darkTransparent, Theme::highContrastLight},
        {Theme::highContrastLight, Theme::highContrastDark},
        {Theme::highContrastDark, Theme::light},
    };
    for (const auto& [from, to] : cases) {
        EXPECT_EQ(nextTheme(from), to);
    }
    EXPECT_EQ(nextTheme(monthLogic::themeFromRaw(QStringLiteral("bogus"))), Theme::highContrastLight);
}

TEST(ToolbarLogic, FacesFollowTheSettings) {
    // Every toggle's tooltip says what a press does now.
    EXPECT_EQ(holidays(true), (ButtonFace{"flag.fill", "Hide holidays"}));
    EXPECT_EQ(holidays(false), (ButtonFace{"flag", "Show holidays"}));
    EXPECT_EQ(privateEvents(true), (ButtonFace{"eye", "Hide private events"}));
    EXPECT_EQ(privateEvents(false), (ButtonFace{"eye.slash", "Show private events"}));
    EXPECT_EQ(completed(true), (ButtonFace{"checkmark.circle", "Hide completed events"}));
    EXPECT_EQ(completed(false), (ButtonFace{"checkmark.circle.badge.xmark", "Show completed events"}));
    EXPECT_EQ(alarms(true).symbol, QStringLiteral("bell.badge.fill"));
    EXPECT_EQ(alarms(false).symbol, QStringLiteral("bell"));
    EXPECT_EQ(lock(true), (ButtonFace{"lock.fill", "Unlock the calendar"}));
    EXPECT_EQ(lock(false), (ButtonFace{"lock.open", "Lock the calendar so it can't be moved or clicked"}));
    EXPECT_EQ(lockAccessibleName(true), QStringLiteral("Unlock"));
    EXPECT_EQ(lockAccessibleName(false), QStringLiteral("Lock"));
    // Shortcuts are named the Linux way.
    EXPECT_EQ(add().tooltip, QStringLiteral("Add an event (Ctrl+N)"));
    EXPECT_EQ(search().tooltip, QStringLiteral("Search (Ctrl+F)"));
}

TEST(ToolbarLogic, BadgeOnlyForAValidZone) {
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc());
    const QDateTime summer(QDate(2026, 7, 15), QTime(12, 0), QTimeZone::utc());
    const auto paris = timeZoneBadge(QStringLiteral("Europe/Paris"), winter);
    ASSERT_TRUE(paris);
    EXPECT_EQ(paris->text, QStringLiteral("CET"));
    EXPECT_EQ(
        paris->tooltip,
        QStringLiteral("Showing times in Europe/Paris. Click to go back to this computer's time zone."));
    EXPECT_EQ(timeZoneBadge(QStringLiteral("Europe/Paris"), summer)->text, QStringLiteral("CEST"));
    EXPECT_FALSE(timeZoneBadge(QStringLiteral("Mars/Base"), winter));
    EXPECT_FALSE(timeZoneBadge(QString(), winter));
}

TEST(ToolbarLogic, FullArrangementWheneverItFits) {
    EXPECT_EQ(arrangement(500, 600), Arrangement::full);
    EXPECT_EQ(arrangement(600, 600), Arrangement::full);
    EXPECT_EQ(arrangement(601, 600), Arrangement::compact);
}

} // namespace
} // namespace harbinet
