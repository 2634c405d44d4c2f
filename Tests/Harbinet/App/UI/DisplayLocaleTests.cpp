// Guards the locale of the date and time texts: the C locale is written in English with the
// 24-hour clock without seconds; every other locale keeps its own formats.
#include "App/UI/DisplayLocale.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

TEST(DisplayLocaleTest, CLocaleReadsAsEnglishWithoutSeconds) {
    struct Case {
        const char* name;
        QLocale system;
        QString shortTime; // 08:05
        QString narrowMonday;
        QString monthName; // March
    };
    const Case cases[] = {
        {"C", QLocale::c(), QStringLiteral("08:05"), QStringLiteral("M"), QStringLiteral("March")},
        {"POSIX", QLocale(QStringLiteral("POSIX")), QStringLiteral("08:05"), QStringLiteral("M"),
         QStringLiteral("March")},
        {"US English keeps its clock", QLocale(QLocale::English, QLocale::UnitedStates),
         QStringLiteral("8:05\u202FAM"), QStringLiteral("M"), QStringLiteral("March")},
        {"German keeps its names", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("08:05"),
         QStringLiteral("M"), QStringLiteral("März")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QLocale shown = displayLocale::forSystem(c.system);
        QString time = shown.toString(QTime(8, 5), QLocale::ShortFormat);
        time.replace(u' ', u'\u202F'); // the space before AM differs between CLDR versions
        EXPECT_EQ(time, c.shortTime);
        EXPECT_EQ(shown.dayName(1, QLocale::NarrowFormat), c.narrowMonday);
        EXPECT_EQ(shown.standaloneMonthName(3), c.monthName);
        EXPECT_FALSE(shown.timeFormat(QLocale::ShortFormat).contains(u's'));
        if (c.system.language() != QLocale::C) {
            EXPECT_EQ(shown, c.system);
        }
    }
}

} // namespace
} // namespace harbinet::test
