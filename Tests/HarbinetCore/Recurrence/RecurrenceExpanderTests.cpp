// Expanding a series into the occurrences that touch a window: COUNT, UNTIL, month ends,
// positions, custom and exception dates, wall-clock times across daylight-saving changes, and
// skipping ahead without changing the result. Expected days are worked by hand or from the
// examples of RFC 5545 section 3.8.5.3.
#include "Recurrence/RecurrenceExpander.h"

#include <cstdio>
#include <date/date.h>
#include <gtest/gtest.h>
#include <sstream>

namespace harbinet {
namespace {

using recurrenceExpander::Occurrence;

// "2024-03-10T09:00:00Z" -> instant, through the date library's own day count.
Instant utc(const char* iso) {
    // Takes one fixed shape, year-month-dayThour:minute:secondZ, and treats it as UTC. The tests
    // use it for both inputs and expected starts, so a wrong text here would shift both sides of a
    // comparison.
    int y = 0;
    unsigned mo = 0;
    unsigned d = 0;
    int h = 0;
    int mi = 0;
    int s = 0;
    // The result counts the six converted numbers; the closing Z comes after the last conversion
    // and does not change it. The failure is non-fatal because the function must return a value,
    // which googletest's fatal assertions do not allow. After a failure the code goes on with
    // whatever was read and zeros for the rest.
    if (std::sscanf(iso, "%d-%u-%uT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &s) != 6) {
        ADD_FAILURE() << "bad instant " << iso;
    }
    // The day count comes from the date library rather than from the calendar code under test, so
    // an error in that code's day arithmetic cannot hide behind the same error in the expected
    // values.
    const auto day = date::sys_days{date::year{y} / date::month{mo} / date::day{d}};
    return Instant{day.time_since_epoch()} + std::chrono::hours{h} + std::chrono::minutes{mi} +
           std::chrono::seconds{s};
}

// Builds the text for failure messages: the day key, then the start in UTC, as in
// 20240310@2024-03-10T09:00:00Z. Printing both shows whether a mismatch lies in the local day or
// in the instant. An empty list gives an empty text.
std::string describe(const std::vector<Occurrence>& list) {
    std::ostringstream out;
    for (const auto& o : list) {
        out << o.dayKey.value << "@" << date::format("%FT%TZ", o.start) << " ";
    }
    return out.str();
}

// One row of the table. Rows use designated initializers, which must follow the order of
// declaration, so moving a field breaks the rows that name it; that is why time and duration come
// after expected in them. The name, rule and start have no defaults, and each row has to give
// them.
struct Case {
    const char* name;
    const char* rule;  // "" for none
    const char* start; // UTC
    // A time zone name looked up in expand(). An unknown name fails the test there, and the row
    // then runs in UTC.
    const char* zone = "UTC";
    bool allDay = false;
    // Exceptions and customs are plain yyyymmdd numbers here, so rows stay short; expand() wraps
    // them in DayKey.
    std::vector<std::int32_t> exceptions{};
    std::vector<std::int32_t> customs{};
    // The default window is the year 2024. An occurrence touches a window when it starts before
    // the window's end and ends after its start, so both edges are exclusive: one ending exactly
    // at midnight on 1 January 2024 stays out.
    const char* windowStart = "2024-01-01T00:00:00Z";
    const char* windowEnd = "2025-01-01T00:00:00Z";
    // Each "yyyymmdd" (an occurrence that day at `time` UTC) or "yyyymmdd@<UTC instant>".
    std::vector<const char*> expected{};
    // Applies to expected entries without an '@'. Rows whose zone moves the UTC time across a
    // clock change spell out the instant instead, and all-day rows set this to noon UTC.
    const char* time = "09:00:00";
    // In seconds. It decides whether an occurrence that began before the window still reaches it:
    // a 22:00 start on 31 December lasting 7201 seconds ends at 00:00:01 and counts, while 7200
    // seconds ends at midnight and does not.
    double duration = 3600;
};

// Turns a row's short texts into full occurrences, in the order written. The comparison is of
// whole lists, so a row must name its days in time order and without repeats.
std::vector<Occurrence> expectedOf(const Case& c) {
    std::vector<Occurrence> out;
    for (const char* e : c.expected) {
        const std::string text = e;
        // The first eight characters are the local day and go into the result as written. The key
        // is not worked out from the instant, so a wrong local day is caught even when the instant
        // is right.
        const int key = std::stoi(text.substr(0, 8));
        std::string iso;
        // A length above 9 ensures that something follows the '@' at index 8, so the substr below
        // does not yield an empty instant.
        if (text.size() > 9 && text[8] == '@') {
            iso = text.substr(9);
        } else {
            char buffer[32];
            // Splits the key by division: 20240310 gives 2024, then 202403 % 100 = 3, then 10, and
            // with the default time the text is 2024-03-10T09:00:00Z. That is 20 characters, well
            // within the buffer.
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%sZ", key / 10000, key / 100 % 100,
                          key % 100, c.time);
            iso = buffer;
        }
        out.push_back(Occurrence{utc(iso.c_str()), DayKey{key}});
    }
    return out;
}

// Runs one row through recurrenceExpander::occurrences. It shares its name with
// recurrenceExpander::expand, which also reports truncation and a spent budget; the limits test
// calls that one directly.
std::vector<Occurrence> expand(const Case& c) {
    std::vector<DayKey> exceptions;
    std::vector<DayKey> customs;
    for (auto k : c.exceptions) {
        exceptions.push_back(DayKey{k});
    }
    for (auto k : c.customs) {
        customs.push_back(DayKey{k});
    }
    const auto zone = Calendar::named(c.zone);
    // Non-fatal, since this function returns a value. The value_or below supplies UTC, so an
    // unknown zone is reported without reading an empty optional.
    EXPECT_TRUE(zone) << c.zone;
    // An empty text means no rule at all, passed on as nullopt without going through the parser.
    const auto rule = std::string_view(c.rule).empty() ? std::nullopt : rrule::parse(c.rule);
    // Without this check a rule that fails to parse would look the same as no rule, and the series
    // would quietly expand as its start alone plus custom dates.
    if (!std::string_view(c.rule).empty()) {
        EXPECT_TRUE(rule) << c.rule;
    }
    return recurrenceExpander::occurrences(rule, utc(c.start), c.duration, c.allDay,
                                           zone.value_or(Calendar::utc()), exceptions, customs,
                                           utc(c.windowStart), utc(c.windowEnd));
}

// Rows rely on the defaults of Case and list expected days in time order. WKST shows why the
// week's start matters: with INTERVAL=2 from Tuesday 5 August 1997, a Monday week holds the 5th
// and Sunday the 10th, then the 19th and 24th. A Sunday week began on the 3rd, before the start,
// so after the 5th the next active week gives the 17th and 19th. Custom day 20240230 rolls over to
// 1 March, as February 2024 has 29 days. In the New York gap, 02:30 on 10 March becomes 07:30Z,
// which is 03:30 daylight time.
const Case kCases[] = {
    // ---- Counting (RFC 5545: "every other week on Tuesday and Sunday, for 8 occurrences", cut to 4).
    {.name = "weekly pairs, week starting Monday",
     .rule = "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU",
     .start = "1997-08-05T09:00:00Z",
     .windowStart = "1997-01-01T00:00:00Z",
     .windowEnd = "1998-01-01T00:00:00Z",
     .expected = {"19970805", "19970810", "19970819", "19970824"}},
    {.name = "weekly pairs, week starting Sunday",
     .rule = "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
     .start = "1997-08-05T09:00:00Z",
     .windowStart = "1997-01-01T00:00:00Z",
     .windowEnd = "1998-01-01T00:00:00Z",
     .expected = {"19970805", "19970817", "19970819", "19970831"}},
    {.name = "COUNT counts exception dates",
     .rule = "FREQ=DAILY;COUNT=3",
     .start = "2024-03-10T09:00:00Z",
     .exceptions = {20240311},
     .expected = {"20240310", "20240312"}},
    {.name = "COUNT is used up before the window",
     .rule = "FREQ=DAILY;COUNT=10",
     .start = "2024-03-01T09:00:00Z",
     .windowStart = "2024-03-08T00:00:00Z",
     .expected = {"20240308", "20240309", "20240310"}},
    // 2020-01-01 + 999 days is 2022-09-26 (366 + 365 days to 2022-01-01, then day 269 of 2022).
    {.name = "daily COUNT ending years after the start",
     .rule = "FREQ=DAILY;COUNT=1000",
     .start = "2020-01-01T09:00:00Z",
     .windowStart = "2022-09-24T00:00:00Z",
     .windowEnd = "2022-10-10T00:00:00Z",
     .expected = {"20220924", "20220925", "20220926"}},
    {.name = "every other day, COUNT ending years after the start",
     .rule = "FREQ=DAILY;INTERVAL=2;COUNT=500",
     .start = "2020-01-01T09:00:00Z",
     .windowStart = "2022-09-20T00:00:00Z",
     .windowEnd = "2022-10-10T00:00:00Z",
     .expected = {"20220921", "20220923", "20220925"}},
    // Wednesday 2020-01-01: its week gives 2 days, then 3 a week; the 100th is the Wednesday of
    // week 33, 19 August 2020.
    {.name = "weekly COUNT ending months after the start",
     .rule = "FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=100",
     .start = "2020-01-01T09:00:00Z",
     .windowStart = "2020-08-10T00:00:00Z",
     .windowEnd = "2020-09-01T00:00:00Z",
     .expected = {"20200810", "20200812", "20200814", "20200817", "20200819"}},
    // ---- UNTIL
    {.name = "UNTIL as a day includes that day",
     .rule = "FREQ=DAILY;UNTIL=20240312",
     .start = "2024-03-10T09:00:00Z",
     .expected = {"20240310", "20240311", "20240312"}},
    {.name = "UNTIL as an instant includes that instant",
     .rule = "FREQ=DAILY;UNTIL=20240312T090000Z",
     .start = "2024-03-10T09:00:00Z",
     .expected = {"20240310", "20240311", "20240312"}},
    {.name = "UNTIL one second before the last start",
     .rule = "FREQ=DAILY;UNTIL=20240312T085959Z",
     .start = "2024-03-10T09:00:00Z",
     .expected = {"20240310", "20240311"}},
    {.name = "UNTIL in local time",
     .rule = "FREQ=DAILY;UNTIL=20240312T085959",
     .start = "2024-03-10T13:00:00Z", // 09:00 EDT
     .zone = "America/New_York",
     .expected = {"20240310@2024-03-10T13:00:00Z", "20240311@2024-03-11T13:00:00Z"}},
    {.name = "an all-day series uses only UNTIL's day",
     .rule = "FREQ=DAILY;UNTIL=20240312T000000Z",
     .start = "2024-03-10T12:00:00Z",
     .zone = "Asia/Tokyo",
     .allDay = true,
     .expected = {"20240310", "20240311", "20240312"},
     .time = "12:00:00",
     .duration = 0},
    // ---- Month ends and positions
    {.name = "monthly on the 31st skips shorter months",
     .rule = "FREQ=MONTHLY",
     .start = "2024-01-31T09:00:00Z",
     .expected = {"20240131", "20240331", "20240531", "20240731", "20240831", "20241031", "20241231"}},
    {.name = "the last day of every month",
     .rule = "FREQ=MONTHLY;BYMONTHDAY=-1",
     .start = "2024-01-31T09:00:00Z",
     .windowEnd = "2024-07-01T00:00:00Z",
     .expected = {"20240131", "20240229", "20240331", "20240430", "20240531", "20240630"}},
    {.name = "the last weekday of the month",
     .rule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
     .start = "2024-01-01T09:00:00Z",
     .windowEnd = "2024-07-01T00:00:00Z",
     .expected = {"20240131", "20240229", "20240329", "20240430", "20240531", "20240628"}},
    {.name = "months with a fifth Friday",
     .rule = "FREQ=MONTHLY;BYDAY=5FR",
     .start = "2024-03-29T09:00:00Z",
     .expected = {"20240329", "20240531", "20240830", "20241129"}},
    {.name = "the second Tuesday every other month",
     .rule = "FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU",
     .start = "2024-01-09T09:00:00Z",
     .expected = {"20240109", "20240312", "20240514", "20240709", "20240910", "20241112"}},
    {.name = "Friday the 13th",
     .rule = "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
     .start = "2024-01-01T09:00:00Z",
     .windowEnd = "2026-01-01T00:00:00Z",
     .expected = {"20240913", "20241213", "20250613"}},
    {.name = "weekly in two months only",
     .rule = "FREQ=WEEKLY;BYDAY=SA;BYMONTH=2,3",
     .start = "2024-02-20T09:00:00Z",
     .windowEnd = "2024-04-01T00:00:00Z",
     .expected = {"20240224", "20240302", "20240309", "20240316", "20240323", "20240330"}},
    {.name = "the second and last weekday of each week",
     .rule = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=2,-1;COUNT=5",
     .start = "2024-03-04T09:00:00Z",
     .expected = {"20240305", "20240308", "20240312", "20240315", "20240319"}},
    // ---- Yearly rules
    {.name = "yearly on a leap day",
     .rule = "FREQ=YEARLY",
     .start = "2024-02-29T09:00:00Z",
     .windowEnd = "2033-01-01T00:00:00Z",
     .expected = {"20240229", "20280229", "20320229"}},
    {.name = "the fourth Thursday of November",
     .rule = "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH",
     .start = "2024-11-28T09:00:00Z",
     .windowEnd = "2027-01-01T00:00:00Z",
     .expected = {"20241128", "20251127", "20261126"}},
    {.name = "the first and last day of the year",
     .rule = "FREQ=YEARLY;BYYEARDAY=1,-1",
     .start = "2024-01-01T09:00:00Z",
     .windowEnd = "2026-01-02T00:00:00Z",
     .expected = {"20240101", "20241231", "20250101", "20251231", "20260101"}},
    {.name = "an ordinal weekday counts within the start's month",
     .rule = "FREQ=YEARLY;BYDAY=-1MO",
     .start = "2024-05-27T09:00:00Z",
     .windowEnd = "2027-01-01T00:00:00Z",
     .expected = {"20240527", "20250526", "20260525"}},
    {.name = "yearly with a month keeps the start's day",
     .rule = "FREQ=YEARLY;BYMONTH=1",
     .start = "2024-01-10T09:00:00Z",
     .windowEnd = "2026-06-01T00:00:00Z",
     .expected = {"20240110", "20250110", "20260110"}},
    {.name = "the 100th day of the year when a Friday",
     .rule = "FREQ=YEARLY;BYYEARDAY=100;BYDAY=FR",
     .start = "2020-01-01T09:00:00Z",
     .windowStart = "2020-01-01T00:00:00Z",
     .windowEnd = "2030-01-01T00:00:00Z",
     // Day 100 is 9 April in leap years, 10 April otherwise; of 2020...2029 only 10 April 2026
     // (1 January a Thursday, 99 days later) is a Friday.
     .expected = {"20260410"}},
    // ---- Wall-clock time across daylight-saving changes
    {.name = "New York spring forward keeps 09:00",
     .rule = "FREQ=WEEKLY",
     .start = "2024-03-03T14:00:00Z",
     .zone = "America/New_York",
     .windowEnd = "2024-03-18T00:00:00Z",
     .expected = {"20240303@2024-03-03T14:00:00Z", "20240310@2024-03-10T13:00:00Z",
                  "20240317@2024-03-17T13:00:00Z"}},
    {.name = "Berlin fall back keeps 09:00",
     .rule = "FREQ=DAILY",
     .start = "2024-10-26T07:00:00Z",
     .zone = "Europe/Berlin",
     .windowEnd = "2024-10-29T00:00:00Z",
     .expected = {"20241026@2024-10-26T07:00:00Z", "20241027@2024-10-27T08:00:00Z",
                  "20241028@2024-10-28T08:00:00Z"}},
    {.name = "New York gap: 02:30 moves to 03:30",
     .rule = "FREQ=DAILY",
     .start = "2024-03-09T07:30:00Z",
     .zone = "America/New_York",
     .windowEnd = "2024-03-12T00:00:00Z",
     .expected = {"20240309@2024-03-09T07:30:00Z", "20240310@2024-03-10T07:30:00Z",
                  "20240311@2024-03-11T06:30:00Z"}},
    {.name = "Berlin gap: 02:30 moves to 03:30",
     .rule = "FREQ=DAILY",
     .start = "2024-03-30T01:30:00Z",
     .zone = "Europe/Berlin",
     .windowEnd = "2024-04-02T00:00:00Z",
     .expected = {"20240330@2024-03-30T01:30:00Z", "20240331@2024-03-31T01:30:00Z",
                  "20240401@2024-04-01T00:30:00Z"}},
    {.name = "New York overlap: 01:30 takes the earlier instant",
     .rule = "FREQ=DAILY",
     .start = "2024-11-02T05:30:00Z",
     .zone = "America/New_York",
     .windowEnd = "2024-11-05T00:00:00Z",
     .expected = {"20241102@2024-11-02T05:30:00Z", "20241103@2024-11-03T05:30:00Z",
                  "20241104@2024-11-04T06:30:00Z"}},
    {.name = "Berlin overlap: 02:30 takes the earlier instant",
     .rule = "FREQ=DAILY",
     .start = "2024-10-26T00:30:00Z",
     .zone = "Europe/Berlin",
     .windowEnd = "2024-10-29T00:00:00Z",
     .expected = {"20241026@2024-10-26T00:30:00Z", "20241027@2024-10-27T00:30:00Z",
                  "20241028@2024-10-28T01:30:00Z"}},
    {.name = "a start at the later 01:30 of the overlap stays where it is",
     .rule = "FREQ=DAILY;COUNT=2",
     .start = "2024-11-03T06:30:00Z",
     .zone = "America/New_York",
     .expected = {"20241103@2024-11-03T06:30:00Z", "20241104@2024-11-04T06:30:00Z"}},
    {.name = "all-day days are UTC days at noon whatever the zone",
     .rule = "FREQ=DAILY;COUNT=2",
     .start = "2024-03-15T12:00:00Z",
     .zone = "Pacific/Kiritimati",
     .allDay = true,
     .expected = {"20240315", "20240316"},
     .time = "12:00:00",
     .duration = 86400},
    // ---- Custom and exception dates, no rule
    {.name = "custom dates: duplicates and exceptions",
     .rule = "",
     .start = "2024-03-01T09:00:00Z",
     .exceptions = {20240320},
     .customs = {20240315, 20240315, 20240320},
     .windowStart = "2024-03-10T00:00:00Z",
     .expected = {"20240315"}},
    {.name = "a custom date on a rule day adds nothing",
     .rule = "FREQ=DAILY;COUNT=2",
     .start = "2024-03-10T09:00:00Z",
     .customs = {20240311},
     .expected = {"20240310", "20240311"}},
    {.name = "custom dates before the start, past a month's end",
     .rule = "",
     .start = "2024-03-10T09:00:00Z",
     .customs = {20240305, 20240230},
     .expected = {"20240301", "20240305", "20240310"}},
    {.name = "no rule: the start alone",
     .rule = "",
     .start = "2024-03-10T09:00:00Z",
     .expected = {"20240310"}},
    {.name = "no rule: the start's day is an exception",
     .rule = "",
     .start = "2024-03-10T09:00:00Z",
     .exceptions = {20240310},
     .expected = {}},
    {.name = "no rule: the start outside the window",
     .rule = "",
     .start = "2023-12-31T09:00:00Z",
     .duration = 3600},
    {.name = "an occurrence ending one second into the window touches it",
     .rule = "FREQ=DAILY",
     .start = "2023-12-30T22:00:00Z",
     .windowEnd = "2024-01-02T00:00:00Z",
     .expected = {"20231231@2023-12-31T22:00:00Z", "20240101@2024-01-01T22:00:00Z"},
     .duration = 7201},
    {.name = "an occurrence ending as the window starts does not",
     .rule = "FREQ=DAILY",
     .start = "2023-12-30T22:00:00Z",
     .windowEnd = "2024-01-02T00:00:00Z",
     .expected = {"20240101@2024-01-01T22:00:00Z"},
     .duration = 7200},
    {.name = "filters that never match",
     .rule = "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30",
     .start = "2024-01-01T09:00:00Z",
     .windowEnd = "2200-01-01T00:00:00Z",
     .expected = {}},
};

TEST(RecurrenceExpanderTest, ExpandsTheCaseTable) {
    for (const auto& c : kCases) {
        const auto expected = expectedOf(c);
        const auto actual = expand(c);
        // Compares start, day key, order and length together. The check is non-fatal, so one bad
        // row does not hide the others, and the row's name in the message tells which one failed.
        EXPECT_EQ(actual, expected) << c.name << "\n  actual:   " << describe(actual)
                                    << "\n  expected: " << describe(expected);
    }
}

// Outside input may carry any 64-bit INTERVAL, COUNT or position: every walk ends, in bounds.
TEST(RecurrenceExpanderTest, HugeValuesEndTheWalk) {
    // The values sit where 64-bit arithmetic breaks. 1317624576693539401 weeks times 7 is exactly
    // 9223372036854775807 days, so adding it to a later day would overflow. Year days -366 and 366
    // exist in 2024 as 1 January, before the start, and 31 December, after the window, hence no
    // days. Of the three set positions only 1 selects anything: the first Wednesday, 7 February
    // and 6 March, since 3 January precedes the start.
    const struct {
        const char* rule;
        std::vector<const char*> expected;
    } cases[] = {
        {"FREQ=DAILY;INTERVAL=9223372036854775807", {"20240110"}},
        {"FREQ=WEEKLY;INTERVAL=9223372036854775807;COUNT=9223372036854775807", {"20240110"}},
        {"FREQ=WEEKLY;INTERVAL=1317624576693539401", {"20240110"}},
        {"FREQ=MONTHLY;INTERVAL=9223372036854775807", {"20240110"}},
        {"FREQ=YEARLY;INTERVAL=9223372036854775807;BYYEARDAY=-366,366", {}},
        {"FREQ=MONTHLY;BYDAY=WE;BYSETPOS=-9223372036854775808,9223372036854775807,1",
         {"20240207", "20240306"}},
        {"FREQ=DAILY;COUNT=9223372036854775807;INTERVAL=30", {"20240110", "20240209", "20240310"}},
    };
    for (const auto& c : cases) {
        // The start is a Wednesday at 09:00, matching the default time of Case. The window runs
        // from the default 1 January to the end of March, so INTERVAL=30 gives 10 January, 9
        // February and 10 March, with 9 April outside.
        Case row{.name = c.rule,
                 .rule = c.rule,
                 .start = "2024-01-10T09:00:00Z",
                 .windowEnd = "2024-03-31T00:00:00Z"};
        row.expected = c.expected;
        // The second expand(row) is part of the failure message and runs only when the comparison
        // fails.
        EXPECT_EQ(expand(row), expectedOf(row)) << c.rule << ": " << describe(expand(row));
    }
}

// One expansion stays within its limits: when more occurrences touch the window than the caller
// takes, the earliest are kept and the cut is reported; a walk that spends its work budget ends
// and says so. Lists repeated in a rule built in code cost what one mention costs.
TEST(RecurrenceExpanderTest, ExpansionsStayWithinTheirLimits) {
    // Makes a rule directly as an object, without the text parser, so a row can hold long or
    // repeated lists. It returns an optional to match what rrule::parse gives the other rows.
    const auto built = [](RRule::Frequency frequency, auto&& edit) {
        RRule r = rrule::make(frequency);
        edit(r);
        return std::optional<RRule>(r);
    };
    // Changes the cap on occurrences and leaves the other limits at their defaults, so these rows
    // test the cap and not the work budget.
    const auto limited = [](std::size_t occurrences) {
        recurrenceExpander::Limits limits;
        limits.maxOccurrences = occurrences;
        return limits;
    };
    std::vector<DayKey> thousandsOfCustoms;
    for (int i = 0; i < 50000; ++i) {
        // The remainder cycles through 20240301 to 20240305, giving ten thousand copies of each.
        // With the start on 10 March that makes six distinct occurrences.
        thousandsOfCustoms.push_back(DayKey{20240301 + i % 5});
    }
    // Rows are filled by position, so the order of these fields must match the order of the values
    // below.
    const struct {
        const char* name;
        std::optional<RRule> rule;
        const char* start;
        // In seconds. The first row's 63934358400 is 739981 days, the distance from 1 January of
        // year 1 to 1 January 2027. Each daily occurrence from the very first therefore still runs
        // when the 2026 window opens, which is why the earliest one kept starts in year 1.
        double duration;
        const char* windowStart;
        const char* windowEnd;
        recurrenceExpander::Limits limits;
        std::vector<DayKey> customs;
        std::size_t count;
        const char* first; // the first occurrence's start, or nullptr for none
        // True only if something was left out, not when the list is merely full: March has 31
        // daily occurrences, so a limit of 31 reports no cut and a limit of 30 does.
        bool truncated;
        // Separate from truncated: the walk stopped because of the work it had done, not because
        // of the number of occurrences. In the row that expects it, no occurrence had reached the
        // window yet.
        bool budgetSpent;
    } cases[] = {
        {"a daily event lasting from year 1 to 2027 keeps its earliest occurrences",
         rrule::parse("FREQ=DAILY"),
         "0001-01-01T09:00:00Z",
         63934358400.0,
         "2026-01-01T00:00:00Z",
         "2026-03-01T00:00:00Z",
         limited(500),
         {},
         500,
         "0001-01-01T09:00:00Z",
         true,
         false},
        {"a month of a daily rule fits a limit of 31",
         rrule::parse("FREQ=DAILY"),
         "2024-01-01T09:00:00Z",
         3600,
         "2024-03-01T00:00:00Z",
         "2024-04-01T00:00:00Z",
         limited(31),
         {},
         31,
         "2024-03-01T09:00:00Z",
         false,
         false},
        {"and not a limit of 30",
         rrule::parse("FREQ=DAILY"),
         "2024-01-01T09:00:00Z",
         3600,
         "2024-03-01T00:00:00Z",
         "2024-04-01T00:00:00Z",
         limited(30),
         {},
         30,
         "2024-03-01T09:00:00Z",
         true,
         false},
        {"every month day at every position, counted from year 1, spends the budget",
         built(RRule::Frequency::monthly,
               [](RRule& r) {
                   // Each day of a month is named twice, once from the front and once from the
                   // back, making 62 entries.
                   for (int d = 1; d <= 31; ++d) {
                       r.byMonthDay.insert(r.byMonthDay.end(), {d, -d});
                   }
                   // Adds 732 positions, most of them beyond what a month can hold, so each month
                   // costs much work for few days.
                   for (int p = 1; p <= 366; ++p) {
                       r.bySetPos.insert(r.bySetPos.end(), {p, -p});
                   }
                   // A COUNT forces the occurrences before the window to be counted. About 740,000
                   // days lie between year 1 and 2026, far fewer than this number, so it is the
                   // budget that ends the walk and not the COUNT.
                   r.count = 1000000000;
               }),
         "0001-01-01T09:00:00Z",
         3600,
         "2026-01-01T00:00:00Z",
         "2026-02-01T00:00:00Z",
         {},
         {},
         0,
         nullptr,
         false,
         true},
        {"ten thousand copies of a set position cost what one costs",
         built(RRule::Frequency::monthly,
               [](RRule& r) {
                   // Weekdays run from 1 for Sunday, so 2 to 6 are Monday to Friday. With position
                   // -1 the rule picks the last weekday of each month, Wednesday 31 January in
                   // 2024.
                   r.byDay = {RRule::WeekdayNum(2), RRule::WeekdayNum(3), RRule::WeekdayNum(4),
                              RRule::WeekdayNum(5), RRule::WeekdayNum(6)};
                   r.bySetPos.assign(10000, -1);
                   // From January 1990 to January 2024 one occurrence a month uses 409 of these,
                   // so the COUNT is still open when the window begins.
                   r.count = 1000000;
               }),
         "1990-01-31T09:00:00Z",
         3600,
         "2024-01-01T00:00:00Z",
         "2024-02-01T00:00:00Z",
         {},
         {},
         1,
         "2024-01-31T09:00:00Z",
         false,
         false},
        {"fifty thousand custom dates on five days",
         std::nullopt,
         "2024-03-10T09:00:00Z",
         3600,
         "2024-03-01T00:00:00Z",
         "2024-04-01T00:00:00Z",
         {},
         thousandsOfCustoms,
         6,
         "2024-03-01T09:00:00Z",
         false,
         false},
    };
    for (const auto& c : cases) {
        const auto got =
            recurrenceExpander::expand(c.rule, utc(c.start), c.duration, false, Calendar::utc(), {},
                                       c.customs, utc(c.windowStart), utc(c.windowEnd), c.limits);
        EXPECT_EQ(got.occurrences.size(), c.count) << c.name;
        // The size check above does not stop the test, so the list may be empty here even when a
        // first start is expected; front() on an empty vector is undefined.
        if (c.first && !got.occurrences.empty()) {
            EXPECT_EQ(got.occurrences.front().start, utc(c.first)) << c.name;
        }
        EXPECT_EQ(got.truncated, c.truncated) << c.name;
        EXPECT_EQ(got.budgetSpent, c.budgetSpent) << c.name;
    }
}

// Instants come from stored rows and servers as any 64-bit count. A start outside the years
// 1...9999 gives no occurrence (a start in year 99,999 once wrapped into 2026), and a window at
// the 64-bit limits is taken as those years, with no arithmetic overflowing on the way.
TEST(RecurrenceExpanderTest, InstantsOutsideTheSupportedYears) {
    // Steps from 2026 by the mean Gregorian year, 146097 days per 400 years. The LL suffix
    // matters: 97973 * 146097 is about 14.3 billion, too large for a 32-bit int before the
    // division brings it down to 35783903 days.
    const auto year99999 = Instant{date::sys_days{date::year{2026} / 1 / 1}.time_since_epoch()} +
                           std::chrono::days{(99999 - 2026) * 146097LL / 400} + std::chrono::hours{9};
    // Year 0 is a leap year in the proleptic Gregorian calendar, so 366 days back lands on 1
    // January of year 0, a full year outside the supported range.
    const auto yearZero = utc("0001-01-01T09:00:00Z") - std::chrono::days{366};
    const Instant min = instantFromMillis(INT64_MIN);
    const Instant max = instantFromMillis(INT64_MAX);
    const struct {
        const char* name;
        Instant start;
        const char* rule;
        Instant windowStart;
        Instant windowEnd;
        // The last row expects 3 because 29, 30 and 31 December 9999 are in range and the next day
        // would fall in year 10000.
        std::size_t count;
    } cases[] = {
        {"a start in year 99,999", year99999, "FREQ=DAILY", utc("2026-01-01T00:00:00Z"),
         utc("2027-01-01T00:00:00Z"), 0},
        {"a start in year 0", yearZero, "FREQ=DAILY", utc("2026-01-01T00:00:00Z"),
         utc("2026-02-01T00:00:00Z"), 0},
        {"the largest start", max, "FREQ=DAILY", utc("2026-01-01T00:00:00Z"), utc("2027-01-01T00:00:00Z"), 0},
        {"the smallest start", min, "", utc("2026-01-01T00:00:00Z"), utc("2027-01-01T00:00:00Z"), 0},
        {"a window from the smallest to the largest instant", utc("2024-03-10T09:00:00Z"),
         "FREQ=YEARLY;COUNT=3", min, max, 3},
        {"a series running into year 9999", utc("9999-12-29T09:00:00Z"), "FREQ=DAILY",
         utc("9999-01-01T00:00:00Z"), max, 3},
    };
    for (const auto& c : cases) {
        const auto rule = rrule::parse(c.rule);
        // A duration of 1e12 seconds is over 31,000 years, so an occurrence in year 0 would still
        // be running in 2026. The zero expected there thus comes from the range check on the
        // start, not from the occurrence having ended.
        const auto got = recurrenceExpander::occurrences(rule, c.start, 1e12, false, Calendar::utc(), {}, {},
                                                         c.windowStart, c.windowEnd);
        EXPECT_EQ(got.size(), c.count) << c.name << ": " << describe(got);
    }

    // The first hours of year 1 lie in year 0 west of UTC (Santiago kept local mean time,
    // UTC-4:42:46, until 1890): the start is in range and keeps its local day.
    const auto santiago = *Calendar::named("America/Santiago");
    const auto start = utc("0001-01-01T01:30:00Z");
    const auto got = recurrenceExpander::occurrences(rrule::parse("FREQ=DAILY;COUNT=2"), start, 3600, false,
                                                     santiago, {}, {}, start, utc("0001-02-01T00:00:00Z"));
    // Fatal on purpose: the lines below index the first two elements.
    ASSERT_EQ(got.size(), 2u);
    // Local time is 01:30:00 minus 4:42:46, so 20:47:14 on 31 December of year 0. The key is 0 *
    // 10000 + 1231 = 1231, and the next day's key is 10101, for 1 January of year 1.
    EXPECT_EQ(got[0], (Occurrence{start, DayKey{1231}}));
    EXPECT_EQ(got[1], (Occurrence{start + std::chrono::days{1}, DayKey{10101}}));
}

// A rule built in code may carry weekdays, months or a week start out of range; they select
// nothing and are never used as an index.
TEST(RecurrenceExpanderTest, OutOfRangeValuesInABuiltRuleSelectNothing) {
    RRule rule = rrule::make(RRule::Frequency::weekly);
    // Valid weekdays are 1 to 7, so 0 and 9 match no day and 4, Wednesday, is the one that
    // selects.
    rule.byDay = {RRule::WeekdayNum(0), RRule::WeekdayNum(9), RRule::WeekdayNum(4)};
    rule.weekStart = -7;
    // With COUNT at 2 the result must be 6 and 13 March. If the bad weekdays used up places in the
    // count, the second Wednesday would be missing.
    rule.count = 2;
    const auto start = utc("2024-03-06T09:00:00Z"); // a Wednesday
    auto list = recurrenceExpander::occurrences(rule, start, 60, false, Calendar::utc(), {}, {}, start,
                                                utc("2025-01-01T00:00:00Z"));
    EXPECT_EQ(list, (std::vector<Occurrence>{{start, DayKey{20240306}},
                                             {utc("2024-03-13T09:00:00Z"), DayKey{20240313}}}));

    // Starts from a fresh rule, so the weekdays, week start and count set above do not carry over.
    rule = rrule::make(RRule::Frequency::monthly);
    rule.byMonth = {0, 13, -1};
    // INT32_MIN has no positive counterpart in 32 bits, so code that negates a month day to count
    // from the end would overflow on it.
    rule.byMonthDay = {40, -40, INT32_MIN};
    list = recurrenceExpander::occurrences(rule, start, 60, false, Calendar::utc(), {}, {}, start,
                                           utc("2025-01-01T00:00:00Z"));
    // A list holding nothing but bad values must still act as a filter that matches nothing. Were
    // the values dropped and the empty list read as "not given", the series would repeat on the
    // 6th of each month.
    EXPECT_TRUE(list.empty()) << describe(list);
}

// Skipping ahead (without COUNT) or counting arithmetically (with COUNT) gives exactly what a
// walk from the start gives for the same window.
TEST(RecurrenceExpanderTest, LateWindowsMatchAWalkFromTheStart) {
    // Rules without COUNT exercise skipping ahead, those with COUNT the arithmetic counting.
    // Several counts run out inside the late window, where an error of one shows: from 13 January
    // 2010, 2700 daily occurrences end on 4 June 2017, and nine yearly ones end on 13 January
    // 2018.
    const char* rules[] = {
        "FREQ=DAILY",
        "FREQ=DAILY;INTERVAL=3",
        "FREQ=DAILY;INTERVAL=7;COUNT=400",
        "FREQ=DAILY;COUNT=2700",
        "FREQ=DAILY;BYDAY=MO,TH;COUNT=900",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
        "FREQ=WEEKLY;INTERVAL=3;COUNT=150",
        "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,-1;COUNT=800",
        "FREQ=WEEKLY;BYDAY=SU,SA;WKST=SA;COUNT=700",
        "FREQ=WEEKLY;BYDAY=TU;BYMONTH=1,7;COUNT=60",
        "FREQ=MONTHLY;INTERVAL=5;BYDAY=2TU",
        "FREQ=MONTHLY;COUNT=90",
        "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;INTERVAL=2",
        "FREQ=YEARLY;INTERVAL=3",
        "FREQ=YEARLY;COUNT=9",
        "FREQ=YEARLY;BYYEARDAY=-1,100;INTERVAL=2",
    };
    // The second start is 23:30 UTC on 31 March, which is 01:30 on 1 April in Berlin. A monthly
    // rule then skips shorter months in UTC but falls on the 1st in Berlin, so the two zones
    // follow different paths.
    const char* starts[] = {"2010-01-13T09:00:00Z", "2010-03-31T23:30:00Z"};
    for (const char* text : rules) {
        for (const char* start : starts) {
            for (const char* zone : {"UTC", "Europe/Berlin"}) {
                Case late{.name = text,
                          .rule = text,
                          .start = start,
                          .zone = zone,
                          .windowStart = "2017-02-03T05:00:00Z",
                          .windowEnd = "2018-06-01T00:00:00Z"};
                // Must equal the 5400 seconds in the filter below, or the two sides would apply
                // different overlap rules.
                late.duration = 5400;
                Case full = late;
                // Lies before both starts, so this run has no earlier stretch of the series to
                // skip and can serve as the reference.
                full.windowStart = "2009-01-01T00:00:00Z";
                const auto expected = [&] {
                    std::vector<Occurrence> kept;
                    const auto ws = utc(late.windowStart);
                    for (const auto& o : expand(full)) {
                        // Repeats the window rule with both edges exclusive, on the full list. An
                        // occurrence that begins before the window but runs into it is kept, so
                        // the skip must not land past it.
                        if (o.start < utc(late.windowEnd) && o.start + std::chrono::seconds{5400} > ws) {
                            kept.push_back(o);
                        }
                    }
                    return kept;
                }();
                EXPECT_EQ(expand(late), expected) << text << " from " << start << " in " << zone;
            }
        }
    }
}

// Occurrences take the start's hour, minute and second: a fraction of a second in the stored
// start is dropped, so a daily 09:00:00.5 series with UNTIL=...T090000Z still has its last day.
TEST(RecurrenceExpanderTest, OccurrencesKeepTheStartToTheWholeSecond) {
    const auto rule = rrule::parse("FREQ=DAILY;UNTIL=20240312T090000Z");
    ASSERT_TRUE(rule);
    // If the half second were kept, the occurrence on 12 March would start at 09:00:00.5, after
    // UNTIL, and be lost.
    const Instant start = utc("2024-03-10T09:00:00Z") + std::chrono::milliseconds{500};
    const auto got =
        recurrenceExpander::occurrences(rule, start, 3600, false, Calendar::utc(), {}, {},
                                        utc("2024-01-01T00:00:00Z"), utc("2025-01-01T00:00:00Z"));
    // The first expected start is half a second earlier than the stored one. It must still be
    // listed, so the comparison with the series' start has to use the whole second too.
    const std::vector<Occurrence> expected{{utc("2024-03-10T09:00:00Z"), DayKey{20240310}},
                                           {utc("2024-03-11T09:00:00Z"), DayKey{20240311}},
                                           {utc("2024-03-12T09:00:00Z"), DayKey{20240312}}};
    EXPECT_EQ(got, expected) << describe(got);
}

} // namespace
} // namespace harbinet
