// The calendar layer: wall-clock fields in a zone, the daylight-saving gap and overlap rules,
// and day and month arithmetic that keeps the wall-clock time.
#include "Util/Calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace harbinet {
namespace {

Instant utcAt(int y, int mo, int d, int h, int mi = 0) {
    return Calendar::utc().compose(LocalDateTime{y, mo, d, h, mi, 0, 0});
}

TEST(CalendarTest, ComposeInGapsAndOverlaps) {
    const struct {
        const char* zone;
        LocalDateTime local;
        Instant expected;
    } cases[] = {
        // Ordinary winter and summer times.
        {"America/New_York", {2024, 1, 15, 9, 0, 0, 0}, utcAt(2024, 1, 15, 14)},
        {"America/New_York", {2024, 7, 15, 9, 0, 0, 0}, utcAt(2024, 7, 15, 13)},
        // 02:30 does not exist on 2024-03-10: it moves forward by the one-hour gap, to 03:30 EDT.
        {"America/New_York", {2024, 3, 10, 2, 30, 0, 0}, utcAt(2024, 3, 10, 7, 30)},
        // 01:30 exists twice on 2024-11-03: the earlier (EDT, UTC-4) is taken.
        {"America/New_York", {2024, 11, 3, 1, 30, 0, 0}, utcAt(2024, 11, 3, 5, 30)},
        // Berlin: 02:30 on 2024-03-31 lies in the gap and becomes 03:30 CEST (01:30 UTC).
        {"Europe/Berlin", {2024, 3, 31, 2, 30, 0, 0}, utcAt(2024, 3, 31, 1, 30)},
        // Berlin: 02:30 on 2024-10-27 exists twice; the earlier is CEST (00:30 UTC).
        {"Europe/Berlin", {2024, 10, 27, 2, 30, 0, 0}, utcAt(2024, 10, 27, 0, 30)},
    };
    for (const auto& c : cases) {
        const auto calendar = Calendar::named(c.zone);
        ASSERT_TRUE(calendar) << c.zone;
        EXPECT_EQ(calendar->compose(c.local), c.expected) << c.zone << " " << c.local.hour << ":" << c.local.minute;
    }
}

TEST(CalendarTest, SplitGivesWallClockFields) {
    const auto berlin = *Calendar::named("Europe/Berlin");
    EXPECT_EQ(berlin.split(utcAt(2024, 12, 31, 23, 15)), (LocalDateTime{2025, 1, 1, 0, 15, 0, 0}));
    EXPECT_EQ(Calendar::utc().split(instantFromMillis(-1)), (LocalDateTime{1969, 12, 31, 23, 59, 59, 999}));
}

TEST(CalendarTest, AddDaysKeepsWallClockAcrossDaylightSaving) {
    const auto ny = *Calendar::named("America/New_York");
    const auto before = ny.compose({2024, 3, 9, 9, 0, 0, 0});
    EXPECT_EQ(ny.addDays(before, 1), ny.compose({2024, 3, 10, 9, 0, 0, 0}));
    EXPECT_EQ(ny.addDays(before, 1) - before, std::chrono::hours{23});
}

TEST(CalendarTest, AddMonthsClampsToTheMonthsLastDay) {
    const auto& utc = Calendar::utc();
    EXPECT_EQ(utc.addMonths(utcAt(2024, 1, 31, 10), 1), utcAt(2024, 2, 29, 10));
    EXPECT_EQ(utc.addMonths(utcAt(2023, 3, 31, 10), -1), utcAt(2023, 2, 28, 10));
    EXPECT_EQ(utc.addMonths(utcAt(2024, 3, 15, 10), -12), utcAt(2023, 3, 15, 10));
    EXPECT_EQ(utc.addMonths(utcAt(2024, 1, 15, 10), -13), utcAt(2022, 12, 15, 10));
}

TEST(CalendarTest, UnknownZonesAreRefused) {
    EXPECT_FALSE(Calendar::named("Mars/Olympus").has_value());
    EXPECT_FALSE(Calendar::named("").has_value());
    EXPECT_EQ(Calendar::namedOr("Nowhere", Calendar::utc()), Calendar::utc());
}

TEST(CalendarTest, CurrentHonoursTZ) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(Calendar::current().zoneId(), "Asia/Tokyo");
    ::setenv("TZ", ":Europe/Berlin", 1);
    EXPECT_EQ(Calendar::current().zoneId(), "Europe/Berlin");
    if (old) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
}

} // namespace
} // namespace harbinet
