// Guards the time-of-day texts: 12-hour long and short forms, the 24-hour form, and the display zone they are
// taken in.
#include "App/Preferences/Preferences.h"
#include "App/UI/TimeText.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(TimeTextTest, FormatsAsTheViewsShowIt) {
    struct Case {
        int hour;
        int minute;
        bool use24Hour;
        bool shortForm;
        const char* expected;
    };
    const Case cases[] = {
        {21, 0, false, true, "9p"},      {21, 0, false, false, "9:00 PM"},
        {21, 30, false, true, "9:30p"},  {21, 30, false, false, "9:30 PM"},
        {0, 30, false, true, "12:30a"},  {0, 30, false, false, "12:30 AM"},
        {12, 0, false, true, "12p"},     {0, 0, false, true, "12a"},
        {9, 5, false, false, "9:05 AM"}, {11, 59, false, true, "11:59a"},
        {21, 0, true, true, "21:00"},    {21, 0, true, false, "21:00"},
        {7, 5, true, false, "7:05"},     {0, 0, true, true, "0:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeText::format(c.hour, c.minute, c.use24Hour, c.shortForm), c.expected)
            << c.hour << ":" << c.minute << " 24h=" << c.use24Hour << " short=" << c.shortForm;
    }
}

TEST(TimeTextTest, PreferencesFormatInTheGivenZone) {
    test::TempDir dir;
    Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
    prefs.registerDefaults();
    // 2024-07-01 01:00 UTC is 21:00 on 30 June in New York (EDT, UTC-4).
    const Instant t = instantFromMillis(1719795600000);
    const auto newYork = Calendar::named("America/New_York");
    ASSERT_TRUE(newYork.has_value());

    EXPECT_EQ(prefs.timeText(t, true, *newYork), QStringLiteral("9p"));
    EXPECT_EQ(prefs.timeText(t, false, Calendar::utc()), QStringLiteral("1:00 AM"));
    prefs.set(pref::use24Hour, true);
    EXPECT_EQ(prefs.timeText(t, true, *newYork), QStringLiteral("21:00"));
}

} // namespace
} // namespace harbinet
