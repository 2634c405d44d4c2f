// RRULE text is read leniently (bad parts dropped, the rest kept) and written in a fixed order,
// and UNTIL reads as a day or an instant in the event's zone.
#include "Recurrence/RRule.h"
#include "Util/Calendar.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

using F = RRule::Frequency;
using WD = RRule::WeekdayNum;

// Expected rules start from rrule::make's defaults, and edit changes only the fields a case is
// about, so comparing whole rules also catches a part that set something it should not. The tests
// run rule text through parse, compare the result, write it back with text and parse that again.
// Further tests cover single weekday items, the two readings of UNTIL and the frequency names.
// Tables hold most cases, with nullopt for input that must not read.
RRule ruleWith(F frequency, auto&& edit) {
    RRule r = rrule::make(frequency);
    edit(r);
    return r;
}

// The time of day is added to a UTC midnight as plain durations, so expected instants don't depend
// on the Calendar zone code being tested.
Instant utcAt(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    const auto day = date::sys_days{date::year{y} / date::month{mo} / date::day{d}};
    return Instant{day.time_since_epoch()} + std::chrono::hours{h} + std::chrono::minutes{mi} +
           std::chrono::seconds{s};
}

TEST(RRuleTest, ReadsAndWritesTheRuleTable) {
    // Leaves the rule as make built it, for cases whose extra parts are defaults or get dropped.
    const auto none = [](RRule&) {};
    const struct {
        const char* text;
        std::optional<RRule> expected;
        const char* written;
    } cases[] = {
        {"rrule:freq=weekly;byday=mo,we",
         ruleWith(F::weekly,
                  [](RRule& r) {
                      // Weekdays count from Sunday as 1 to Saturday as 7, so MO is 2 and WE is 4.
                      r.byDay = {WD(2), WD(4)};
                  }),
         "FREQ=WEEKLY;BYDAY=MO,WE"},
        {"FREQ=WEEKLY;INTERVAL=1;WKST=MO", ruleWith(F::weekly, none), "FREQ=WEEKLY"},
        {"FREQ=MONTHLY;BYDAY=-1FR;INTERVAL=2",
         ruleWith(F::monthly,
                  [](RRule& r) {
                      r.interval = 2;
                      // The second argument is the ordinal: -1FR is the last Friday. Without it
                      // the ordinal is 0, meaning a plain weekday.
                      r.byDay = {WD(6, -1)};
                  }),
         "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR"},
        {"FREQ=DAILY;FREQ=YEARLY", ruleWith(F::yearly, none), "FREQ=YEARLY"},
        {"FREQ=HOURLY", std::nullopt, nullptr},
        {"FREQ=", std::nullopt, nullptr},
        {"INTERVAL=2;BYDAY=MO", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {"FREQ=DAILY;INTERVAL=0;COUNT=0", ruleWith(F::daily, none), "FREQ=DAILY"},
        {"FREQ=DAILY;INTERVAL=-3;COUNT=-1", ruleWith(F::daily, none), "FREQ=DAILY"},
        {"FREQ=MONTHLY;BYMONTHDAY=0,32,-31,15",
         ruleWith(F::monthly,
                  [](RRule& r) {
                      // Bad items are dropped one by one: 0 and 32 go, while -31 and 15 stay in
                      // the order they were given.
                      r.byMonthDay = {-31, 15};
                  }),
         "FREQ=MONTHLY;BYMONTHDAY=-31,15"},
        {"FREQ=YEARLY;BYMONTH=0,13,12;BYYEARDAY=367,-366",
         ruleWith(F::yearly,
                  [](RRule& r) {
                      // Both ends of each range are probed: month 12 and year day -366 are just
                      // inside, 13 and 367 just outside.
                      r.byMonth = {12};
                      r.byYearDay = {-366};
                  }),
         "FREQ=YEARLY;BYYEARDAY=-366;BYMONTH=12"},
        // A set position counts within one period's days, of which a year has at most 366.
        {"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=0,-1,400,366,-367",
         ruleWith(F::monthly,
                  [](RRule& r) {
                      r.byDay = {WD(2)};
                      r.bySetPos = {-1, 366};
                  }),
         "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=-1,366"},
        {"FREQ=MONTHLY;BYMONTHDAY=1,,2",
         ruleWith(F::monthly,
                  [](RRule& r) {
                      r.byMonthDay = {1, 2};
                  }),
         "FREQ=MONTHLY;BYMONTHDAY=1,2"},
        {"FREQ=YEARLY;BYDAY=MO,,XX,0TU,54WE,53TH",
         ruleWith(F::yearly,
                  [](RRule& r) {
                      // XX names no weekday, an explicit ordinal 0 is invalid and 54 is past the
                      // limit of 53, so only MO and 53TH are left.
                      r.byDay = {WD(2), WD(5, 53)};
                  }),
         "FREQ=YEARLY;BYDAY=MO,53TH"},
        {"FREQ=WEEKLY;WKST=su", ruleWith(F::weekly, [](RRule& r) { r.weekStart = 1; }),
         "FREQ=WEEKLY;WKST=SU"},
        {"FREQ=WEEKLY;WKST=XX", ruleWith(F::weekly, none), "FREQ=WEEKLY"},
        {"FREQ=DAILY;UNTIL=20240315T235959z",
         ruleWith(F::daily, [](RRule& r) { r.until = "20240315T235959Z"; }),
         "FREQ=DAILY;UNTIL=20240315T235959Z"},
        // Parts are written in the fixed order, COUNT and UNTIL both when both are stored.
        {"WKST=SU;BYSETPOS=2;BYMONTH=3;BYYEARDAY=7;BYMONTHDAY=-2;BYDAY=+2TH,SA;UNTIL=20250101;COUNT=5;"
         "INTERVAL=4;"
         "FREQ=YEARLY",
         ruleWith(F::yearly,
                  [](RRule& r) {
                      // The text puts FREQ last and the other parts out of order, so this case
                      // fails if reading depends on their order. The plus sign in +2TH is not
                      // written back.
                      r.interval = 4;
                      r.count = 5;
                      r.until = "20250101";
                      r.byDay = {WD(5, 2), WD(7)};
                      r.byMonthDay = {-2};
                      r.byYearDay = {7};
                      r.byMonth = {3};
                      r.bySetPos = {2};
                      r.weekStart = 1;
                  }),
         "FREQ=YEARLY;INTERVAL=4;COUNT=5;UNTIL=20250101;BYDAY=2TH,SA;BYMONTHDAY=-2;BYYEARDAY=7;BYMONTH=3;"
         "BYSETPOS=2;"
         "WKST=SU"},
        // Numbers beyond 64 bits do not read; the part falls back to its default.
        {"FREQ=DAILY;INTERVAL=99999999999999999999;COUNT=99999999999999999999", ruleWith(F::daily, none),
         "FREQ=DAILY"},
        {"FREQ=DAILY;INTERVAL=9223372036854775807",
         ruleWith(F::daily, [](RRule& r) { r.interval = INT64_MAX; }),
         "FREQ=DAILY;INTERVAL=9223372036854775807"},
        // Malformed parts are skipped: no '=', nothing before or after it, unknown names.
        {";;FREQ=DAILY;COUNT;=5;BYDAY=;X-NAME=1;COUNT=+3;INTERVAL=2x",
         ruleWith(F::daily, [](RRule& r) { r.count = 3; }), "FREQ=DAILY;COUNT=3"},
    };
    for (const auto& c : cases) {
        const auto parsed = rrule::parse(c.text);
        EXPECT_EQ(parsed, c.expected) << c.text;
        // A null written text marks input that gives no rule. The written form may differ from the
        // input, since defaults such as INTERVAL=1 and WKST=MO are left out, but reading it again
        // must give an equal rule.
        if (parsed && c.written) {
            EXPECT_EQ(rrule::text(*parsed), c.written) << c.text;
            EXPECT_EQ(rrule::parse(rrule::text(*parsed)), parsed) << "round trip of " << c.text;
        }
    }
}

// Repeated list items are read once, in the place of their first mention, so the length of a
// rule's text cannot multiply the work of every period it expands.
TEST(RRuleTest, ListsKeepEachItemOnce) {
    std::string tenThousandOnes;
    for (int i = 0; i < 10000; ++i) {
        tenThousandOnes += i == 0 ? "1" : ",1";
    }
    std::string everyWeekdayTwice;
    for (int round = 0; round < 2; ++round) {
        // 107 ordinals times 7 day codes make 749 different items, and the outer loop lists them
        // all twice, 1498 in total.
        for (int ordinal = -53; ordinal <= 53; ++ordinal) {
            for (const auto code : rrule::dayCodes) {
                // Ordinal 0 is written as the bare code, because an item such as "0MO" would be
                // rejected.
                everyWeekdayTwice += (everyWeekdayTwice.empty() ? "" : ",") +
                                     (ordinal == 0 ? std::string() : std::to_string(ordinal)) +
                                     std::string(code);
            }
        }
    }
    const struct {
        std::string text;
        RRule expected;
    } cases[] = {
        {"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=" + tenThousandOnes, ruleWith(F::monthly,
                                                                       [](RRule& r) {
                                                                           r.byDay = {WD(2)};
                                                                           r.bySetPos = {1};
                                                                       })},
        {"FREQ=WEEKLY;BYDAY=MO,TU,MO,+1MO,1MO,tu", ruleWith(F::weekly,
                                                            [](RRule& r) {
                                                                // Items are compared after reading, by weekday and
                                                                // ordinal: +1MO equals 1MO and tu equals TU, but a
                                                                // plain MO and 1MO are two different items.
                                                                r.byDay = {WD(2), WD(3), WD(2, 1)};
                                                            })},
        {"FREQ=MONTHLY;BYMONTHDAY=1,1,-1,+1,-1", ruleWith(F::monthly,
                                                          [](RRule& r) {
                                                              r.byMonthDay = {1, -1};
                                                          })},
        {"FREQ=YEARLY;BYMONTH=3,3,03;BYYEARDAY=100,-1,100;BYSETPOS=2,-2,2",
         ruleWith(F::yearly,
                  [](RRule& r) {
                      // 03 reads as the number 3, so all three months are the same item.
                      r.byMonth = {3};
                      r.byYearDay = {100, -1};
                      r.bySetPos = {2, -2};
                  })},
    };
    for (const auto& c : cases) {
        // The message is cut to 80 characters because the first case's text is about 20,000 long.
        EXPECT_EQ(rrule::parse(c.text), c.expected) << c.text.substr(0, 80);
    }
    // Every BYDAY item there is: 7 weekdays with ordinal 0 or +-1...53.
    const auto all = rrule::parse("FREQ=YEARLY;BYDAY=" + everyWeekdayTwice);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->byDay.size(), 749u);
}

TEST(RRuleTest, QuotesBlanksAndFollowingLinesDoNotMatter) {
    // Each text below must give this same rule, whatever surrounds its parts.
    const RRule expected = ruleWith(F::monthly, [](RRule& r) {
        r.interval = 2;
        r.byDay = {WD(6, -1)};
    });
    // Quotes, blanks around names, values and separators, and one RRULE: prefix are ignored, and
    // reading stops at the first CR or LF. In the last text BYMONTH is empty on the first line;
    // reading on into the second would wrongly add month 5.
    for (const char* text : {
             "\"FREQ=MONTHLY;BYDAY=-1FR;INTERVAL=2\"",
             "  \t FREQ = MONTHLY ; BYDAY = -1FR ;\tINTERVAL=\t2 \r\n",
             "\" RRULE:FREQ=MONTHLY;BYDAY= -1FR , ;INTERVAL=2\"",
             "FREQ=MONTHLY;BYDAY=-1FR;INTERVAL=2\rEXDATE:20240101",
             "FREQ=MONTHLY;BYDAY=-1FR;INTERVAL=2\nEXDATE:20240101",
             "FREQ=MONTHLY;BYDAY=-1FR;INTERVAL=2\r\nEXDATE:20240101",
             "RRULE:FREQ=MONTHLY;BYDAY=-1FR;INTERVAL=2;BYMONTH=\nBYMONTH=5",
         }) {
        EXPECT_EQ(rrule::parse(text), expected) << text;
    }
    // The prefix is removed once only.
    EXPECT_EQ(rrule::parse("RRULE:RRULE:FREQ=DAILY"), std::nullopt);
}

TEST(RRuleTest, ReadsWeekdayItems) {
    // An item is an optional sign, optional digits and a two-letter day code. Blanks around it are
    // trimmed, but one inside, as in "2 TH", makes it invalid. A sign without digits is accepted
    // and leaves the ordinal 0, whereas a written 0 is not.
    const struct {
        const char* item;
        std::optional<WD> expected;
    } cases[] = {
        {"MO", WD(2, 0)},
        {"+MO", WD(2, 0)},
        {"2TH", WD(5, 2)},
        {"+2TH", WD(5, 2)},
        {"-1SU", WD(1, -1)},
        {" sa ", WD(7, 0)},
        {"53FR", WD(6, 53)},
        {"-53FR", WD(6, -53)},
        {"0MO", std::nullopt},
        {"54MO", std::nullopt},
        {"1XX", std::nullopt},
        {"2 TH", std::nullopt},
        {"M", std::nullopt},
        {"", std::nullopt},
        {"+-1MO", std::nullopt},
        {"--1MO", std::nullopt},
        {"99999999999999999999MO", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rrule::parseWeekdayNum(c.item), c.expected) << "'" << c.item << "'";
    }
}

TEST(RRuleTest, WeekdaysWithoutADayCodeAreNotWritten) {
    // An interval of 0 passed to make is raised to 1.
    RRule r = rrule::make(F::weekly, 0);
    EXPECT_EQ(r.interval, 1);
    // Only weekdays 1 to 7 have a day code, so 0, 8 and -5 are skipped and just WD(2) is written.
    // These values are set directly, as parsing would not produce them.
    r.byDay = {WD(0), WD(2), WD(8, 1), WD(-5)};
    // A week start of 9 has no code either, so WKST is left out altogether.
    r.weekStart = 9;
    EXPECT_EQ(rrule::text(r), "FREQ=WEEKLY;BYDAY=MO");
}

TEST(RRuleTest, UntilAsAnInstant) {
    // This zone changes its offset during the year, so the December and July cases show that the
    // offset is taken for the date in question.
    const auto newYork = *Calendar::named("America/New_York");
    const struct {
        const char* until;
        std::optional<Instant> expected;
    } cases[] = {
        // A date alone is the end of that day in the given zone (EST, UTC-5).
        {"20241231", utcAt(2025, 1, 1, 4, 59, 59)},
        {"20241231T170000Z", utcAt(2024, 12, 31, 17, 0, 0)},
        // Without "Z" the time is the zone's wall-clock time (EDT, UTC-4 in July).
        {"20240701T090000", utcAt(2024, 7, 1, 13, 0, 0)},
        // Digits are collected wherever they stand; fewer than eight give none.
        {"2024-07-01T09:00:00Z", utcAt(2024, 7, 1, 9, 0, 0)},
        {"2024070", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rrule::untilInstant(c.until, newYork), c.expected) << c.until;
    }
}

TEST(RRuleTest, UntilAsADay) {
    const struct {
        const char* until;
        const char* zone;
        // The day is compared as a number in year, month, day order. A time ending in Z is moved
        // into the zone first: 23:59:59Z is 08:59:59 on the 16th in Tokyo but still the 15th in
        // New York. Without Z, the written day stands in every zone. Dashes are refused here,
        // although untilInstant accepts them.
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"20240315T235959Z", "UTC", 20240315},
        {"20240315T235959Z", "America/New_York", 20240315},
        {"20240315T235959Z", "Asia/Tokyo", 20240316},
        {"20240315T235959Z", "Etc/GMT-1", 20240316}, // one hour east of UTC
        {"20240315T235959", "Asia/Tokyo", 20240315},
        {"20240315T235959", "America/New_York", 20240315},
        {"20240315", "Asia/Tokyo", 20240315},
        {"20240315", "Pacific/Honolulu", 20240315},
        {"2024031", "UTC", std::nullopt},
        {"2024-03-15", "UTC", std::nullopt},
    };
    for (const auto& c : cases) {
        RRule r = rrule::make(F::daily);
        // Set directly instead of through parse, so malformed text reaches untilDayKey itself.
        r.until = c.until;
        const auto zone = Calendar::named(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        const auto day = rrule::untilDayKey(r, *zone);
        // The day key is unwrapped to its number, keeping "no day" as nullopt, so it can be
        // compared with the table's optional.
        EXPECT_EQ(day ? std::optional(day->value) : std::nullopt, c.expected) << c.until << " in " << c.zone;
    }
    // A rule without UNTIL has no last day.
    EXPECT_EQ(rrule::untilDayKey(rrule::make(F::daily), Calendar::utc()), std::nullopt);
}

TEST(RRuleTest, FrequenciesByRawValue) {
    // The size is asserted first because the loop below indexes four entries. It also fixes their
    // order, from DAILY to YEARLY.
    ASSERT_EQ(rrule::allFrequencies.size(), 4u);
    const char* raw[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rrule::rawValue(rrule::allFrequencies[i]), raw[i]);
        EXPECT_EQ(rrule::frequencyFromRawValue(raw[i]), rrule::allFrequencies[i]);
    }
    // This lookup is case-sensitive, although parse accepts a lower-case frequency in rule text.
    EXPECT_EQ(rrule::frequencyFromRawValue("daily"), std::nullopt);
}

} // namespace
} // namespace harbinet
