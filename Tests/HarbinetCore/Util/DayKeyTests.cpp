// Day keys: text form, parsing, arithmetic at noon UTC, and the day of an instant in a zone.
#include "Support/TestTimes.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

Instant dayKeyUtcAt(int y, int mo, int d, int h, int mi = 0, int s = 0) {
    return Calendar::utc().compose(LocalDateTime{y, mo, d, h, mi, s, 0});
}

TEST(DayKeyTest, TextIsEightZeroPaddedDigits) {
    EXPECT_EQ(DayKey{20240105}.text(), "20240105");
    EXPECT_EQ(DayKey{5}.text(), "00000005");
}

TEST(DayKeyTest, Parse) {
    const struct {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"20240315", 20240315},
        {" \t20240315  ", 20240315},
        {"2024031", std::nullopt},
        {"2024-03-15", std::nullopt},
        {"20240315T093000Z", 20240315},
        {"\n20240315", std::nullopt}, // line breaks are not blanks
        {"\v20240315", std::nullopt},
        {"\f20240315", std::nullopt},
        {"+2024031", 2024031},
        {"-2024031", -2024031},
        {"+-202403", std::nullopt}, // one sign at most
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = DayKey::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->value, *c.expected) << c.text;
        }
    }
}

TEST(DayKeyTest, AddingAndDaysBetween) {
    EXPECT_EQ(DayKey{20240228}.adding(1), DayKey{20240229});
    EXPECT_EQ(DayKey{20230228}.adding(1), DayKey{20230301});
    EXPECT_EQ(DayKey{20240101}.adding(-1), DayKey{20231231});
    EXPECT_EQ(DayKey{20241231}.adding(366), DayKey{20260101});
    EXPECT_EQ(DayKey::daysBetween(DayKey{20240310}, DayKey{20240331}), 21);
    EXPECT_EQ(DayKey::daysBetween(DayKey{20240331}, DayKey{20240310}), -21);
}

TEST(DayKeyTest, WeekdayCountsFromSunday) {
    EXPECT_EQ(DayKey{20261213}.weekday(), 1); // a Sunday
    EXPECT_EQ(DayKey{20261216}.weekday(), 4); // a Wednesday
    EXPECT_EQ(DayKey{20261219}.weekday(), 7); // a Saturday
}

TEST(DayKeyTest, DayOfAnInstantDependsOnTheZone) {
    const auto t = dayKeyUtcAt(2024, 3, 15, 23, 30);
    EXPECT_EQ(DayKey::utc(t), DayKey{20240315});
    EXPECT_EQ(DayKey::from(t, test::berlin()), DayKey{20240316});
    EXPECT_EQ(DayKey::from(t, *Calendar::named("America/New_York")), DayKey{20240315});
}

TEST(DayKeyTest, NoonAndStartOfDay) {
    EXPECT_EQ(DayKey{20240310}.noonUTC(), dayKeyUtcAt(2024, 3, 10, 12));
    EXPECT_EQ(DayKey{20240310}.startIn(*Calendar::named("Etc/GMT+5")), dayKeyUtcAt(2024, 3, 10, 5));
    // Midnight does not exist on 2024-09-08 in Santiago (clocks go from 00:00 to 01:00):
    // the day starts at the first existing instant, 01:00 local = 04:00 UTC.
    EXPECT_EQ(DayKey{20240908}.startIn(*Calendar::named("America/Santiago")), dayKeyUtcAt(2024, 9, 8, 4));
}

TEST(DayKeyTest, ComponentsPastTheMonthEndRunOn) {
    EXPECT_EQ(DayKey{20230231}.days(), DayKey{20230303}.days());
    EXPECT_EQ(DayKey{20231301}.days(), DayKey{20240101}.days());
}

} // namespace
} // namespace harbinet

namespace harbinet {
namespace {

TEST(DayKeyTest, DaysMatchTheCivilCalendarFarFromToday) {
    EXPECT_EQ(DayKey{19700101}.days().time_since_epoch().count(), 0);
    EXPECT_EQ(DayKey{20000301}.days().time_since_epoch().count(), 11017);
    EXPECT_EQ(DayKey{16000229}.days(), date::sys_days{date::year{1600} / 2 / 29});
    // Years past date::year's 16-bit range must not wrap.
    EXPECT_GT(DayKey{400000101}.days(), DayKey{300000101}.days());
    EXPECT_EQ(DayKey::daysBetween(DayKey{400000101}, DayKey{404000101}), 146097);
}

} // namespace
} // namespace harbinet
