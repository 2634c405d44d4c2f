// Guards the body written for a local event (times, recurrence lines, the all-day alarm rule,
// the private properties), that the mapping reads it back to the same event, and the
// occurrence ids a request path is built from.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Util/DayKey.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::utc;

CalendarEvent timedLunch() {
    CalendarEvent e;
    e.subject = "Lunch";
    e.note = "With Sam";
    e.location = "Cafe";
    e.start = utc(2026, 3, 10, 11, 30);
    e.end = utc(2026, 3, 10, 12, 30) + 400ms; // fractions are not sent
    e.eventTZ = "Europe/Berlin";
    e.alarmMins = 15;
    e.categories = {"Work", "Food"};
    return e;
}

CalendarEvent allDayTrip() {
    CalendarEvent e;
    e.subject = "Trip";
    e.allDay = true;
    e.start = DayKey{20260310}.noonUTC();
    e.end = DayKey{20260312}.noonUTC();
    e.alarmMins = 540;
    e.busyStatus = 0;
    e.isPrivate = true;
    e.completed = true;
    return e;
}

TEST(GoogleBody, TimedEventWholeBody) {
    const Json expected = Json::parse(R"({
        "summary": "Lunch", "description": "With Sam", "location": "Cafe",
        "start": {"dateTime": "2026-03-10T11:30:00Z", "timeZone": "Europe/Berlin"},
        "end": {"dateTime": "2026-03-10T12:30:00Z", "timeZone": "Europe/Berlin"},
        "recurrence": [],
        "reminders": {"useDefault": false, "overrides": [{"method": "popup", "minutes": 15}]},
        "transparency": "opaque", "visibility": "default",
        "extendedProperties": {"private": {"hbtCategories": "Work\tFood", "hbtCompleted": "0"}}
    })");
    EXPECT_EQ(GoogleConnector::body(timedLunch(), std::nullopt, {}, "America/New_York"), expected);
}

TEST(GoogleBody, AllDayEventWholeBody) {
    const Json expected = Json::parse(R"({
        "summary": "Trip", "description": "", "location": "",
        "start": {"date": "2026-03-10"}, "end": {"date": "2026-03-13"},
        "recurrence": [],
        "reminders": {"useDefault": false, "overrides": [{"method": "popup", "minutes": 900}]},
        "transparency": "transparent", "visibility": "private",
        "extendedProperties": {"private": {"hbtCategories": "", "hbtCompleted": "1"}}
    })");
    EXPECT_EQ(GoogleConnector::body(allDayTrip(), std::nullopt, {}, "America/New_York"), expected);
}

struct BodyCase {
    const char* name;
    std::function<CalendarEvent()> event;
    std::optional<std::string> master;
    std::set<std::string> exceptionDays;
    const char* pointer; // into the body
    Json expected;       // null: the member is absent
};

CalendarEvent with(CalendarEvent e, const std::function<void(CalendarEvent&)>& change) {
    change(e);
    return e;
}

const BodyCase bodyCases[] = {
    {"a timed event without a zone takes the user's",
     [] { return with(timedLunch(), [](CalendarEvent& e) { e.eventTZ.clear(); }); },
     std::nullopt,
     {},
     "/start/timeZone",
     "America/New_York"},
    {"no alarm sends no override and no default",
     [] { return with(timedLunch(), [](CalendarEvent& e) { e.alarmMins = -1; }); },
     std::nullopt,
     {},
     "/reminders",
     Json::parse(R"({"useDefault": false, "overrides": []})")},
    {"an all-day alarm at midnight is sent as 0",
     [] { return with(allDayTrip(), [](CalendarEvent& e) { e.alarmMins = 0; }); },
     std::nullopt,
     {},
     "/reminders/overrides/0/minutes",
     0},
    {"a timed series names each excepted occurrence by its local start in the series' zone",
     [] {
         return with(timedLunch(), [](CalendarEvent& e) {
             e.rrule = "FREQ=WEEKLY;BYDAY=TU";
             e.exceptionDates = {"20260317", "20260324"};
             e.customDates = {"20260326"};
         });
     },
     std::nullopt,
     {},
     "/recurrence",
     Json::parse(
         R"(["RRULE:FREQ=WEEKLY;BYDAY=TU", "EXDATE;TZID=Europe/Berlin:20260317T123000,20260324T123000",
             "RDATE;VALUE=DATE:20260326"])")},
    {"an all-day series excepts dates",
     [] {
         return with(allDayTrip(), [](CalendarEvent& e) {
             e.rrule = "FREQ=WEEKLY";
             e.exceptionDates = {"20260317"};
         });
     },
     std::nullopt,
     {},
     "/recurrence",
     Json::parse(R"(["RRULE:FREQ=WEEKLY", "EXDATE;VALUE=DATE:20260317"])")},
    {"exception days asked for are left out",
     [] {
         return with(timedLunch(), [](CalendarEvent& e) {
             e.rrule = "FREQ=DAILY";
             e.exceptionDates = {"20260317", "20260324"};
         });
     },
     std::nullopt,
     {"20260317"},
     "/recurrence",
     Json::parse(R"(["RRULE:FREQ=DAILY", "EXDATE;TZID=Europe/Berlin:20260324T123000"])")},
    {"with every exception left out there is no EXDATE line",
     [] {
         return with(timedLunch(), [](CalendarEvent& e) {
             e.rrule = "FREQ=DAILY";
             e.exceptionDates = {"20260317"};
         });
     },
     std::nullopt,
     {"20260317"},
     "/recurrence",
     Json::parse(R"(["RRULE:FREQ=DAILY"])")},
    {"exceptions without a rule are not sent, added dates are",
     [] {
         return with(timedLunch(), [](CalendarEvent& e) {
             e.exceptionDates = {"20260317"};
             e.customDates = {"20260320", "20260321"};
         });
     },
     std::nullopt,
     {},
     "/recurrence",
     Json::parse(R"(["RDATE;VALUE=DATE:20260320,20260321"])")},
    {"an occurrence of a series sends no recurrence",
     [] { return with(timedLunch(), [](CalendarEvent& e) { e.rrule = "FREQ=DAILY"; }); },
     "M1",
     {},
     "/recurrence",
     nullptr},
};

void PrintTo(const BodyCase& c, std::ostream* out) {
    *out << c.name;
}

class GoogleBodyFields : public ::testing::TestWithParam<BodyCase> {};

TEST_P(GoogleBodyFields, WritesTheField) {
    const auto& c = GetParam();
    const Json body = GoogleConnector::body(c.event(), c.master, c.exceptionDays, "America/New_York");
    const Json::json_pointer pointer(c.pointer);
    if (c.expected.is_null()) {
        EXPECT_FALSE(body.contains(pointer)) << body.dump();
    } else {
        ASSERT_TRUE(body.contains(pointer)) << body.dump();
        EXPECT_EQ(body.at(pointer), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GoogleBodyFields, ::testing::ValuesIn(bodyCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// The body and the mapping are inverses wherever both have the field.
TEST(GoogleBody, ReadsBackAsTheSameEvent) {
    const Instant now = utc(2026, 3, 15);
    const auto newYork = *Calendar::named("America/New_York");
    auto series = timedLunch();
    series.rrule = "FREQ=WEEKLY";
    series.exceptionDates = {"20260317"};
    series.customDates = {"20260319"};
    for (const CalendarEvent& original : {series, allDayTrip()}) {
        Json item = GoogleConnector::body(original, std::nullopt, {}, "America/New_York");
        item["id"] = "e1";
        const auto change = GoogleConnector::remoteEvent(item, "cal-1", now, newYork);
        ASSERT_TRUE(change) << item.dump();
        const auto& back = change->event;
        EXPECT_EQ(back.subject, original.subject);
        EXPECT_EQ(back.note, original.note);
        EXPECT_EQ(back.location, original.location);
        EXPECT_EQ(back.allDay, original.allDay);
        EXPECT_EQ(back.eventTZ, original.eventTZ);
        EXPECT_EQ(back.start, std::chrono::floor<std::chrono::seconds>(original.start));
        EXPECT_EQ(back.end, std::chrono::floor<std::chrono::seconds>(original.end));
        EXPECT_EQ(back.alarmMins, original.alarmMins);
        EXPECT_EQ(back.busyStatus, original.busyStatus);
        EXPECT_EQ(back.isPrivate, original.isPrivate);
        EXPECT_EQ(back.categories, original.categories);
        EXPECT_EQ(back.completed, original.completed);
        EXPECT_EQ(back.rrule, original.rrule);
        EXPECT_EQ(back.exceptionDates, original.exceptionDates);
        EXPECT_EQ(back.customDates, original.customDates);
    }
}

TEST(GoogleInstanceId, NamesTheSeriesAndTheScheduledStart) {
    EXPECT_EQ(GoogleConnector::instanceId("M", DayKey{20260310}.noonUTC(), true), "M_20260310");
    EXPECT_EQ(GoogleConnector::instanceId("M", utc(2026, 3, 10, 9), false), "M_20260310T090000Z");
    EXPECT_EQ(GoogleConnector::instanceId("M", utc(2026, 3, 10, 23, 59) + 59s + 999ms, false),
              "M_20260310T235959Z");
}

} // namespace
} // namespace harbinet
