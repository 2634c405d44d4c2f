// The calendar layer: wall-clock fields in a zone, the daylight-saving gap and overlap rules,
// and day and month arithmetic that keeps the wall-clock time.
#include "Util/Calendar.h"

#include <cstdlib>
#include <gtest/gtest.h>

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
        EXPECT_EQ(calendar->compose(c.local), c.expected)
            << c.zone << " " << c.local.hour << ":" << c.local.minute;
    }
}

TEST(CalendarTest, SplitGivesWallClockFields) {
    const auto berlin = *Calendar::named("Europe/Berlin");
    EXPECT_EQ(berlin.split(utcAt(2024, 12, 31, 23, 15)), (LocalDateTime{2025, 1, 1, 0, 15, 0, 0}));
    EXPECT_EQ(Calendar::utc().split(instantFromMillis(-1)), (LocalDateTime{1969, 12, 31, 23, 59, 59, 999}));
}

// Rows and servers may carry any 64-bit count of milliseconds; the calendar takes instants
// outside the years 1...9999 as the range's ends, so no zone offset overflows near the 64-bit
// limits and no year wraps at 16 bits (year 99,999 once read as a year of its own choosing).
TEST(CalendarTest, InstantsOutsideTheSupportedYearsAreClamped) {
    const auto berlin = *Calendar::named("Europe/Berlin");
    const auto newYork = *Calendar::named("America/New_York");
    const Instant max = instantFromMillis(INT64_MAX);
    const Instant min = instantFromMillis(INT64_MIN);
    const Instant year99999 = instantFromMillis(3093496444800000LL); // 99999-01-01 00:00 UTC
    const struct {
        const char* what;
        const Calendar& calendar;
        Instant t;
        LocalDateTime expected;
    } cases[] = {
        {"largest, UTC", Calendar::utc(), max, {9999, 12, 31, 23, 59, 59, 999}},
        {"year 99,999, UTC", Calendar::utc(), year99999, {9999, 12, 31, 23, 59, 59, 999}},
        {"smallest, UTC", Calendar::utc(), min, {1, 1, 1, 0, 0, 0, 0}},
        {"largest, Berlin (one hour east)", berlin, max, {10000, 1, 1, 0, 59, 59, 999}},
        {"smallest, Berlin", berlin, min, {1, 1, 1, 0, 53, 28, 0}}, // local mean time, UTC+0:53:28
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.calendar.split(c.t), c.expected) << c.what;
    }
    EXPECT_EQ(newYork.split(min).year, 0); // local mean time, west of UTC
    EXPECT_EQ(DayKey::utc(max).value, 99991231);
    EXPECT_EQ(DayKey::utc(year99999).value, 99991231);
    EXPECT_EQ(DayKey::from(min, Calendar::utc()).value, 10101);

    EXPECT_EQ(berlin.compose({99999, 1, 1, 9, 0, 0, 0}), latestSupportedInstant);
    EXPECT_EQ(berlin.compose({300000, 1, 1, 9, 0, 0, 0}), latestSupportedInstant);
    EXPECT_EQ(Calendar::utc().compose({-300000, 1, 1, 9, 0, 0, 0}), earliestSupportedInstant);
    EXPECT_EQ(Calendar::utc().compose({9999, 12, 31, 24, 0, 0, 0}), latestSupportedInstant);
    EXPECT_EQ(Calendar::utc().compose({1, 1, 1, 0, 0, 0, 0}), earliestSupportedInstant);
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
