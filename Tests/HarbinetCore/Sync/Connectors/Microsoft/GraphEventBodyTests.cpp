// What the Graph push sends: the event body (alarms, free/busy, times, the keys left out without
// times), the rule → patterned recurrence translation, and the rules refused because a pattern
// would repeat on other days.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Microsoft/GraphEventBody.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;

using test::utc;

const Calendar berlin = test::berlin();
// Tuesday 14 May 2024, 10:00 in Berlin.
const Instant tuesdayTen = utc(2024, 5, 14, 8);

Json translated(const char* rule, Instant start = tuesdayTen, bool allDay = false) {
    return graphEventBody::patternedRecurrence(*rrule::parse(rule), start, allDay, berlin);
}

TEST(GraphPatternedRecurrence, WorkedTranslations) {
    struct Case {
        const char* rule;
        const char* expected;
    };
    const Case cases[] = {
        {"FREQ=WEEKLY;BYDAY=TU,TH",
         R"({"pattern":{"type":"weekly","interval":1,"firstDayOfWeek":"monday","daysOfWeek":["tuesday","thursday"]},
             "range":{"type":"noEnd","startDate":"2024-05-14"}})"},
        {"FREQ=MONTHLY;INTERVAL=2;COUNT=6",
         R"({"pattern":{"type":"absoluteMonthly","interval":2,"firstDayOfWeek":"monday","dayOfMonth":14},
             "range":{"type":"numbered","startDate":"2024-05-14","numberOfOccurrences":6}})"},
        {"FREQ=MONTHLY;BYDAY=-1TU;UNTIL=20241231",
         R"({"pattern":{"type":"relativeMonthly","interval":1,"firstDayOfWeek":"monday","daysOfWeek":["tuesday"],"index":"last"},
             "range":{"type":"endDate","startDate":"2024-05-14","endDate":"2024-12-31"}})"},
        {"FREQ=YEARLY;BYMONTH=5;BYDAY=2TU",
         R"({"pattern":{"type":"relativeYearly","interval":1,"firstDayOfWeek":"monday","month":5,"daysOfWeek":["tuesday"],"index":"second"},
             "range":{"type":"noEnd","startDate":"2024-05-14"}})"},
        {"FREQ=DAILY;INTERVAL=3",
         R"({"pattern":{"type":"daily","interval":3,"firstDayOfWeek":"monday"},
             "range":{"type":"noEnd","startDate":"2024-05-14"}})"},
        // The start's weekday stands in for a missing BYDAY; WKST names the first day of the week.
        {"FREQ=WEEKLY;INTERVAL=2;WKST=SU",
         R"({"pattern":{"type":"weekly","interval":2,"firstDayOfWeek":"sunday","daysOfWeek":["tuesday"]},
             "range":{"type":"noEnd","startDate":"2024-05-14"}})"},
        {"FREQ=YEARLY",
         R"({"pattern":{"type":"absoluteYearly","interval":1,"firstDayOfWeek":"monday","month":5,"dayOfMonth":14},
             "range":{"type":"noEnd","startDate":"2024-05-14"}})"},
        // COUNT wins over UNTIL; a UTC UNTIL is read as a day in the user's zone.
        {"FREQ=DAILY;COUNT=3;UNTIL=20240601T000000Z",
         R"({"pattern":{"type":"daily","interval":1,"firstDayOfWeek":"monday"},
             "range":{"type":"numbered","startDate":"2024-05-14","numberOfOccurrences":3}})"},
        {"FREQ=DAILY;UNTIL=20240531T230000Z",
         R"({"pattern":{"type":"daily","interval":1,"firstDayOfWeek":"monday"},
             "range":{"type":"endDate","startDate":"2024-05-14","endDate":"2024-06-01"}})"},
        // Positions past the fourth are clamped; the pattern has no fifth.
        {"FREQ=MONTHLY;BYDAY=5TU",
         R"({"pattern":{"type":"relativeMonthly","interval":1,"firstDayOfWeek":"monday","daysOfWeek":["tuesday"],"index":"fourth"},
             "range":{"type":"noEnd","startDate":"2024-05-14"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translated(c.rule), Json::parse(c.expected)) << c.rule;
    }
}

TEST(GraphPatternedRecurrence, DaysComeFromTheUserZoneOrUTCForAllDayEvents) {
    // 00:30 on Wednesday 15 May in Berlin is still Tuesday in UTC.
    const Instant lateTimed = utc(2024, 5, 14, 22, 30);
    const Json timed = translated("FREQ=WEEKLY", lateTimed);
    EXPECT_EQ(timed["pattern"]["daysOfWeek"], Json::array({"wednesday"}));
    EXPECT_EQ(timed["range"]["startDate"], "2024-05-15");

    // An all-day event is stored at noon UTC of its day, whatever the user's zone.
    const Json allDay = translated("FREQ=MONTHLY;UNTIL=20240930T220000Z", utc(2024, 5, 31, 12), true);
    EXPECT_EQ(allDay["pattern"]["dayOfMonth"], 31);
    EXPECT_EQ(allDay["range"]["startDate"], "2024-05-31");
    EXPECT_EQ(allDay["range"]["endDate"], "2024-09-30");
}

CalendarEvent timedEvent() {
    CalendarEvent e;
    e.subject = "Review";
    e.note = "Bring numbers";
    e.location = "Room 4";
    e.categories = {"Blue"};
    e.start = utc(2024, 5, 2, 14, 30);
    e.end = utc(2024, 5, 2, 15, 30);
    e.alarmMins = 15;
    return e;
}

TEST(GraphEventBody, TimedEventWithEveryKey) {
    CalendarEvent e = timedEvent();
    e.rrule = "FREQ=DAILY;COUNT=2";
    e.busyStatus = 1;
    e.isPrivate = true;
    e.start += std::chrono::milliseconds{750}; // sent to the whole second
    EXPECT_EQ(graphEventBody::body(e, true, berlin), Json::parse(R"({
        "subject":"Review","body":{"contentType":"text","content":"Bring numbers"},
        "location":{"displayName":"Room 4"},"categories":["Blue"],"isReminderOn":true,
        "reminderMinutesBeforeStart":15,"showAs":"tentative","sensitivity":"private","isAllDay":false,
        "start":{"dateTime":"2024-05-02T16:30:00","timeZone":"Europe/Berlin"},
        "end":{"dateTime":"2024-05-02T17:30:00","timeZone":"Europe/Berlin"},
        "recurrence":{"pattern":{"type":"daily","interval":1,"firstDayOfWeek":"monday"},
                      "range":{"type":"numbered","startDate":"2024-05-02","numberOfOccurrences":2,
                               "recurrenceTimeZone":"Europe/Berlin"}}})"));
}

TEST(GraphEventBody, WithoutTimesOnlyTheDescriptiveKeysGo) {
    CalendarEvent e = timedEvent();
    e.rrule = "FREQ=DAILY";
    const Json body = graphEventBody::body(e, false, berlin);
    for (const char* key : {"isAllDay", "start", "end", "recurrence"}) {
        EXPECT_FALSE(body.contains(key)) << key;
    }
    EXPECT_EQ(body["reminderMinutesBeforeStart"], 15);
    EXPECT_EQ(body["subject"], "Review");
}

TEST(GraphEventBody, AlarmsFreeBusyAndAllDayDates) {
    struct Case {
        const char* name;
        bool allDay;
        int alarm;
        int busy;
        std::optional<int> minutes; // none: no "reminderMinutesBeforeStart"
        const char* showAs;
    };
    const Case cases[] = {
        {"all-day alarm at 18:00", true, 1080, 2, 360, "busy"},
        {"all-day alarm at 09:00", true, 540, 0, 900, "free"},
        {"all-day alarm at midnight", true, 0, 3, 0, "oof"},
        {"timed 15 minutes", false, 15, 4, 15, "workingElsewhere"},
        {"no alarm", false, -1, 2, std::nullopt, "busy"},
        {"status outside the table", false, -1, 7, std::nullopt, "busy"},
    };
    for (const auto& c : cases) {
        CalendarEvent e = timedEvent();
        e.allDay = c.allDay;
        e.alarmMins = c.alarm;
        e.busyStatus = c.busy;
        if (c.allDay) {
            e.start = e.end = utc(2024, 5, 2, 12);
        }
        const Json body = graphEventBody::body(e, true, berlin);
        EXPECT_EQ(body["isReminderOn"], c.alarm >= 0) << c.name;
        EXPECT_EQ(body.contains("reminderMinutesBeforeStart"), c.minutes.has_value()) << c.name;
        if (c.minutes) {
            EXPECT_EQ(body["reminderMinutesBeforeStart"], *c.minutes) << c.name;
        }
        EXPECT_EQ(body["showAs"], c.showAs) << c.name;
        EXPECT_EQ(body["isAllDay"], c.allDay) << c.name;
        if (c.allDay) {
            EXPECT_EQ(body["start"]["dateTime"], "2024-05-02T00:00:00") << c.name;
            EXPECT_EQ(body["end"]["dateTime"], "2024-05-03T00:00:00") << c.name;
        }
    }
}

TEST(GraphEventBody, ARuleThatDoesNotReadSendsNoRecurrence) {
    CalendarEvent e = timedEvent();
    e.rrule = "FREQ=HOURLY";
    EXPECT_FALSE(graphEventBody::body(e, true, berlin).contains("recurrence"));
}

TEST(GraphRepeatFits, RefusesRulesThePatternWouldChange) {
    struct Case {
        const char* rule;
        bool fits;
    };
    const Case cases[] = {
        {"", true},
        {"FREQ=HOURLY", true}, // does not read: the event does not repeat here either
        {"FREQ=DAILY;INTERVAL=2;COUNT=5", true},
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", true},
        {"FREQ=MONTHLY;BYMONTHDAY=14", true},
        {"FREQ=MONTHLY;BYDAY=2TU", true},
        {"FREQ=MONTHLY;BYDAY=-1TU", true},
        {"FREQ=YEARLY;BYMONTH=5;BYMONTHDAY=14", true},
        {"FREQ=YEARLY;BYMONTH=5;BYDAY=2TU", true},
        {"FREQ=MONTHLY;BYMONTHDAY=15", false},
        {"FREQ=MONTHLY;BYMONTHDAY=14,28", false},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", false},
        {"FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2", false},
        {"FREQ=YEARLY;BYYEARDAY=135", false},
        {"FREQ=YEARLY;BYMONTH=5,11;BYMONTHDAY=14", false},
        {"FREQ=MONTHLY;BYDAY=TU", false},      // every Tuesday, not one of them
        {"FREQ=MONTHLY;BYDAY=1TU,3TU", false}, // two positions
        {"FREQ=MONTHLY;BYDAY=5TU", false},     // no fifth position
        {"FREQ=MONTHLY;BYDAY=-2TU", false},    // only the last counts from the end
        {"FREQ=MONTHLY;BYMONTH=5", false},
        {"FREQ=YEARLY;BYDAY=20TU", false}, // the 20th Tuesday of the year
        {"FREQ=DAILY;BYDAY=MO,WE", false},
        {"FREQ=WEEKLY;BYMONTH=5", false},
        {"FREQ=WEEKLY;BYMONTHDAY=14", false},
    };
    for (const auto& c : cases) {
        CalendarEvent e = timedEvent();
        e.start = tuesdayTen;
        e.rrule = c.rule;
        EXPECT_EQ(graphEventBody::repeatFits(e, berlin), c.fits) << c.rule;
    }
}

TEST(GraphRepeatFits, CustomDatesNeverFitAndTheStartDayIsTheLocalOne) {
    CalendarEvent custom = timedEvent();
    custom.customDates = {"20240520"};
    EXPECT_FALSE(graphEventBody::repeatFits(custom, berlin));

    CalendarEvent late = timedEvent();
    late.start = utc(2024, 5, 14, 22, 30); // 15 May in Berlin
    late.rrule = "FREQ=MONTHLY;BYMONTHDAY=15";
    EXPECT_TRUE(graphEventBody::repeatFits(late, berlin));
    late.allDay = true; // all-day days are UTC days
    EXPECT_FALSE(graphEventBody::repeatFits(late, berlin));
}

} // namespace
} // namespace harbinet
