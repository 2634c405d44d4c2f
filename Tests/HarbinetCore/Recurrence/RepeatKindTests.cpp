// The editor's nine repeat choices: names and labels, the rule each builds from a start, and
// which choice a stored rule corresponds to.
#include "Recurrence/RepeatKind.h"
#include "Util/Calendar.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

// Builds a UTC instant from a civil date by counting whole days since the epoch and adding hours
// and minutes. The time of day is not tied to a local zone, so a test picks the zone by the
// Calendar it passes on.
Instant repeatUtcAt(int y, unsigned mo, unsigned d, int h, int mi = 0) {
    const auto day = date::sys_days{date::year{y} / date::month{mo} / date::day{d}};
    return Instant{day.time_since_epoch()} + std::chrono::hours{h} + std::chrono::minutes{mi};
}

TEST(RepeatKindTest, RawValuesAndLabels) {
    const struct {
        RepeatKind kind;
        const char* raw;
        const char* label;
    } cases[] = {
        {RepeatKind::none, "none", "None"},
        {RepeatKind::daily, "daily", "Daily"},
        {RepeatKind::weekdays, "weekdays", "Weekdays"},
        {RepeatKind::weekly, "weekly", "Weekly"},
        {RepeatKind::monthlyByDate, "monthlyByDate", "Monthly by date"},
        {RepeatKind::monthlyByDay, "monthlyByDay", "Monthly by day"},
        {RepeatKind::yearlyByDate, "yearlyByDate", "Yearly by date"},
        {RepeatKind::yearlyByDay, "yearlyByDay", "Yearly by day"},
        {RepeatKind::custom, "custom", "Custom"},
    };
    // This check is fatal because the loop indexes allCases with the table's positions. A shorter
    // allCases would be read past its end.
    ASSERT_EQ(repeatKind::allCases.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Comparing by position pins the order of allCases as well as its contents, so reordering
        // the choices fails here.
        EXPECT_EQ(repeatKind::allCases[i], c.kind) << c.raw;
        EXPECT_EQ(repeatKind::rawValue(c.kind), c.raw);
        EXPECT_EQ(repeatKind::label(c.kind), c.label);
        EXPECT_EQ(repeatKind::fromRawValue(c.raw), c.kind);
    }
    // Lookup is exact: other letter case, a leading space and an empty text give nullopt. They do
    // not fall back to RepeatKind::none, so a caller can tell an unknown name from the choice of
    // no repeat.
    for (const char* raw : {"None", "DAILY", "monthlybydate", "", " daily"}) {
        EXPECT_EQ(repeatKind::fromRawValue(raw), std::nullopt) << raw;
    }
}

TEST(RepeatKindTest, BuildsRulesFromTheStart) {
    const struct {
        Instant start;
        RepeatKind kind;
        std::int64_t interval;
        // Days are numbered from Sunday = 1 to Saturday = 7: {4, 2} gives MO,WE and {0, 7, 1}
        // gives SU,SA. An empty set means the weekday of the start.
        std::set<int> weekdays;
        const char* expected; // nullptr: no rule
    } cases[] = {
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::monthlyByDay, 1, {}, "FREQ=MONTHLY;BYDAY=2TU"},
        {repeatUtcAt(2024, 3, 24, 12), RepeatKind::monthlyByDay, 1, {}, "FREQ=MONTHLY;BYDAY=4SU"},
        {repeatUtcAt(2024, 3, 25, 12), RepeatKind::monthlyByDay, 1, {}, "FREQ=MONTHLY;BYDAY=-1MO"},
        {repeatUtcAt(2024, 3, 29, 12), RepeatKind::monthlyByDay, 1, {}, "FREQ=MONTHLY;BYDAY=-1FR"},
        {repeatUtcAt(2024, 2, 25, 12), RepeatKind::monthlyByDay, 1, {}, "FREQ=MONTHLY;BYDAY=-1SU"},
        // 22 April 2024 is a Monday and 29 April follows: the fourth Monday, not the last.
        {repeatUtcAt(2024, 4, 22, 12), RepeatKind::monthlyByDay, 1, {}, "FREQ=MONTHLY;BYDAY=4MO"},
        {repeatUtcAt(2024, 5, 27, 12), RepeatKind::yearlyByDay, 1, {}, "FREQ=YEARLY;BYDAY=-1MO;BYMONTH=5"},
        {repeatUtcAt(2024, 7, 4, 12), RepeatKind::yearlyByDate, 1, {}, "FREQ=YEARLY;BYMONTHDAY=4;BYMONTH=7"},
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::weekly, 1, {}, "FREQ=WEEKLY;BYDAY=TU"},
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::weekly, 2, {4, 2}, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"},
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::weekdays, 3, {}, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::daily, 0, {}, "FREQ=DAILY"},
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::daily, 4, {}, "FREQ=DAILY;INTERVAL=4"},
        {repeatUtcAt(2024, 3, 31, 12),
         RepeatKind::monthlyByDate,
         2,
         {},
         "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=31"},
        // Weekday numbers outside 1...7 name no day: dropped, and the start's weekday stands in.
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::weekly, 1, {0, 8, -3}, "FREQ=WEEKLY;BYDAY=TU"},
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::weekly, 1, {0, 7, 1}, "FREQ=WEEKLY;BYDAY=SU,SA"},
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::none, 1, {}, nullptr},
        {repeatUtcAt(2024, 3, 12, 12), RepeatKind::custom, 1, {}, nullptr},
    };
    for (const auto& c : cases) {
        // By-day rules take the last-weekday form when the same weekday does not come again that
        // month. Sunday 24 March 2024 has 31 March after it, so it is 4SU; for Monday 25 March, 25
        // + 7 = 32 is past the month, so it is -1MO. An interval of 0 leaves INTERVAL out just as
        // 1 does, and weekdays ignores the interval of 3 it is given.
        const auto rule = repeatKind::rule(c.kind, c.start, Calendar::utc(), c.interval, c.weekdays);
        if (!c.expected) {
            EXPECT_EQ(rule, std::nullopt) << repeatKind::rawValue(c.kind);
            continue;
        }
        // Fatal, since the next lines dereference the rule.
        ASSERT_TRUE(rule) << c.expected;
        EXPECT_EQ(rrule::text(*rule), c.expected);
        // A choice says how often an event repeats but not for how long, so a built rule carries
        // neither an end count nor an end date.
        EXPECT_FALSE(rule->count);
        EXPECT_FALSE(rule->until);
    }
}

TEST(RepeatKindTest, TheStartIsSeenInTheGivenZone) {
    // 23:30 UTC on Wednesday 28 February 2024 is Thursday 29 February 08:30 in Tokyo.
    const Instant start = repeatUtcAt(2024, 2, 28, 23, 30);
    const auto tokyo = *Calendar::named("Asia/Tokyo");
    // In UTC the start is Wednesday the 28th, and 28 + 7 = 35 is past the 29 days of February
    // 2024, hence the last Wednesday.
    EXPECT_EQ(rrule::text(*repeatKind::rule(RepeatKind::monthlyByDay, start, Calendar::utc(), 1, {})),
              "FREQ=MONTHLY;BYDAY=-1WE");
    EXPECT_EQ(rrule::text(*repeatKind::rule(RepeatKind::monthlyByDay, start, tokyo, 1, {})),
              "FREQ=MONTHLY;BYDAY=-1TH");
    // Day and month are both read in the given zone. Read in UTC, this start would give
    // BYMONTHDAY=28.
    EXPECT_EQ(rrule::text(*repeatKind::rule(RepeatKind::yearlyByDate, start, tokyo, 1, {})),
              "FREQ=YEARLY;BYMONTHDAY=29;BYMONTH=2");
}

TEST(RepeatKindTest, BuiltRulesClassifyAsTheirKind) {
    const Instant start = repeatUtcAt(2024, 3, 12, 12);
    for (auto kind : repeatKind::allCases) {
        // These two build no rule, and a missing rule classifies as none, so custom could not come
        // back as itself.
        if (kind == RepeatKind::none || kind == RepeatKind::custom) {
            continue;
        }
        EXPECT_EQ(repeatKind::classify(repeatKind::rule(kind, start, Calendar::utc(), 1, {})), kind)
            << repeatKind::rawValue(kind);
    }
    EXPECT_EQ(repeatKind::classify(
                  repeatKind::rule(RepeatKind::weekly, start, Calendar::utc(), 1, {2, 3, 4, 5, 6})),
              RepeatKind::weekdays);
}

TEST(RepeatKindTest, ClassifiesStoredRules) {
    // The rows mark which parts decide the kind. COUNT and UNTIL do not matter, and neither does
    // the order or repetition of weekdays. Five working days with INTERVAL=2 fall back to weekly,
    // because weekdays stands for the plain weekly rule. Parts that a choice could not express,
    // such as two month days, give custom.
    const struct {
        const char* text; // nullptr: no rule
        RepeatKind expected;
    } cases[] = {
        {nullptr, RepeatKind::none},
        {"FREQ=DAILY;COUNT=5;UNTIL=20240101", RepeatKind::daily},
        {"FREQ=DAILY;INTERVAL=3;BYYEARDAY=5", RepeatKind::daily},
        {"FREQ=DAILY;BYDAY=MO", RepeatKind::custom},
        {"FREQ=WEEKLY", RepeatKind::weekly},
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", RepeatKind::weekdays},
        {"FREQ=WEEKLY;BYDAY=FR,TH,WE,TU,MO,MO", RepeatKind::weekdays},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU,WE,TH,FR", RepeatKind::weekly},
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH", RepeatKind::weekly},
        {"FREQ=WEEKLY;BYDAY=1MO", RepeatKind::custom},
        {"FREQ=WEEKLY;BYDAY=MO;BYMONTH=3", RepeatKind::custom},
        {"FREQ=MONTHLY", RepeatKind::monthlyByDate},
        {"FREQ=MONTHLY;BYMONTH=3", RepeatKind::monthlyByDate},
        {"FREQ=MONTHLY;BYMONTHDAY=1,15", RepeatKind::custom},
        {"FREQ=MONTHLY;BYDAY=MO,TU", RepeatKind::custom},
        {"FREQ=MONTHLY;BYDAY=MO", RepeatKind::custom},
        {"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=-1", RepeatKind::monthlyByDay},
        {"FREQ=MONTHLY;BYDAY=2TU", RepeatKind::monthlyByDay},
        {"FREQ=MONTHLY;BYDAY=2TU;BYMONTHDAY=8", RepeatKind::custom},
        {"FREQ=YEARLY", RepeatKind::yearlyByDate},
        {"FREQ=YEARLY;BYMONTH=1,6", RepeatKind::yearlyByDate},
        {"FREQ=YEARLY;BYYEARDAY=100", RepeatKind::custom},
        {"FREQ=YEARLY;BYDAY=-1MO;BYMONTH=5", RepeatKind::yearlyByDay},
        {"FREQ=YEARLY;BYDAY=MO;BYMONTH=5", RepeatKind::custom},
    };
    for (const auto& c : cases) {
        const auto rule = c.text ? rrule::parse(c.text) : std::nullopt;
        if (c.text) {
            // A text that fails to parse must stop the test here. Its empty result would otherwise
            // be classified as none, and the failure would point at classify instead of the
            // parser.
            ASSERT_TRUE(rule) << c.text;
        }
        EXPECT_EQ(repeatKind::classify(rule), c.expected) << (c.text ? c.text : "no rule");
    }
}

} // namespace
} // namespace harbinet
