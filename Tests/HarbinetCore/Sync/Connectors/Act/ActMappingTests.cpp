// Act! addresses, time texts, activities to events and events to activity records, in a user
// zone five hours behind UTC so wall-clock and UTC times differ.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Act/ActMapping.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::utc;

const Calendar& user() {
    static const Calendar zone = *Calendar::named("Etc/GMT+5"); // UTC-5 (POSIX signs are inverted)
    return zone;
}

const Instant mappedNow = utc(2025, 3, 10, 12);

CalendarEvent mapped(const Json& activity) {
    auto event = actMapping::event(activity, user(), mappedNow);
    EXPECT_TRUE(event) << activity.dump();
    return event.value_or(CalendarEvent());
}

// ---- Addresses -----------------------------------------------------------------------------

TEST(ActAddressTest, TypedAddressesBecomeTheApiBase) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://x.example", "https://x.example/act.web.api"},
        {"  https://x.example/ \n", "https://x.example/act.web.api"},
        {"\thttps://x.example///", "https://x.example/act.web.api"},
        {"https://x.example/authorize", "https://x.example/act.web.api"},
        {"https://x.example/AUTHORIZE/", "https://x.example/act.web.api"},
        {"https://x.example/Act.Web.API/authorize/", "https://x.example/Act.Web.API"},
        {"https://x.example/act.web.api", "https://x.example/act.web.api"},
        {"https://x.example/ACT.WEB.API/", "https://x.example/ACT.WEB.API"},
        {"https://x.example/sub/Act.Web.Api.Cloud", "https://x.example/sub/Act.Web.Api.Cloud"},
        {"https://x.example/authenticate", "https://x.example/act.web.api"},
        {"https://x.example/authorize/authenticate", "https://x.example/authorize/act.web.api"},
        {"https://x.example/authenticate/authorize", "https://x.example/act.web.api"},
        {"https://x.example/authorize/authorize", "https://x.example/authorize/act.web.api"},
        {"https://x.example/act.web.api/authorize//", "https://x.example/act.web.api"},
        {"", "/act.web.api"},
    };
    for (const auto& [typed, base] : cases) {
        EXPECT_EQ(actMapping::normalizedBase(typed), base) << typed;
    }
}

TEST(ActAddressTest, CredentialsGoOnlyToSecureAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"https://x.example/act.web.api", true},
        {"HTTPS://x.example/act.web.api", true},
        {"http://127.0.0.1:8080/act.web.api", true},
        {"http://127.0.0.1/act.web.api", true},
        {"http://x.example/act.web.api", false},
        {"http://127.0.0.1.x.example/act.web.api", false},
        {"http://127.0.0.10/act.web.api", false},
        {"http://localhost/act.web.api", false},
        {"https:///act.web.api", false},
        {"ftp://x.example/act.web.api", false},
        {"x.example/act.web.api", false},
        {"/act.web.api", false},
    };
    for (const auto& [base, secure] : cases) {
        EXPECT_EQ(actMapping::isSecureBase(base), secure) << base;
    }
}

// ---- Time texts ----------------------------------------------------------------------------

TEST(ActTimeTest, AbsoluteTimesByTheirZoneOthersAsWallClockTime) {
    const std::pair<const char*, std::optional<Instant>> cases[] = {
        {"2024-05-01T10:00:00Z", utc(2024, 5, 1, 10)},
        {"2024-05-01T10:00:00.123Z", utc(2024, 5, 1, 10) + 123ms},
        {"2024-05-01T10:00:00+02:00", utc(2024, 5, 1, 8)},
        {"2024-05-01T10:00:00.5-05:00", utc(2024, 5, 1, 15) + 500ms},
        {"2024-05-01T10:00:00", utc(2024, 5, 1, 15)},
        {"2024-05-01T10:00:00.1234567", utc(2024, 5, 1, 15)}, // the fraction is not read
        {"2024-05-01T10:00:00+0200", utc(2024, 5, 1, 15)},    // no colon: not an offset
        {"2024-05-01T10:00:00 Z", std::nullopt},              // claims UTC, does not read: no fall-back
        {"garbage+01:00", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01 10:00:00", std::nullopt},
        {"2024-02-30T10:00:00", std::nullopt},
        {"2024-05-01T24:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(actMapping::time(text, user()), expected) << text;
    }
    EXPECT_EQ(actMapping::localText(utc(2024, 5, 1, 15) + 999ms, user()), "2024-05-01T10:00:00");
    EXPECT_EQ(actMapping::localText(utc(2025, 1, 1, 3), user()), "2024-12-31T22:00:00");
}

TEST(ActTimeTest, WallClockTimesFollowTheZonesDaylightSaving) {
    const Calendar newYork = *Calendar::named("America/New_York");
    EXPECT_EQ(actMapping::time("2024-07-01T10:00:00", newYork), utc(2024, 7, 1, 14));
    EXPECT_EQ(actMapping::time("2024-01-01T10:00:00", newYork), utc(2024, 1, 1, 15));
    EXPECT_EQ(actMapping::time("2024-03-10T02:30:00", newYork),
              utc(2024, 3, 10, 7, 30)); // in the gap: 03:30 EDT
}

// ---- Activities to events ------------------------------------------------------------------

TEST(ActActivityTest, MapsEveryFieldOfAnActivity) {
    const Json activity = Json::parse(R"({
        "id": "9f1c-22", "subject": "Quarterly review", "startTime": "2025-03-04T09:00:00",
        "endTime": "2025-03-04T10:30:00", "isTimeless": false, "location": "Room 4",
        "details": "<p>Bring <b>numbers</b> &amp; charts</p>", "isCleared": true, "isPrivate": true,
        "activityTypeName": "Meeting", "seriesID": "S-1", "isAlarmed": true, "leadMinutes": 10,
        "contacts": [{"displayName": "Ann"}, {"displayName": ""}, {"id": 4}, {"displayName": "Bob"}],
        "edited": "2025-03-01T08:00:00Z"
    })");
    CalendarEvent expected;
    expected.subject = "Quarterly review";
    expected.note = "Bring numbers & charts";
    expected.location = "Room 4";
    expected.start = utc(2025, 3, 4, 14);
    expected.end = utc(2025, 3, 4, 15, 30);
    expected.alarmMins = 10;
    expected.eventTZ = "Etc/GMT+5";
    expected.isPrivate = true;
    expected.completed = true;
    expected.activityType = "Meeting";
    expected.contacts = "Ann\tBob";
    expected.externalId = "9f1c-22";
    expected.calendarRemoteId = "activities";
    expected.seriesId = "S-1";
    expected.modifiedPC = mappedNow;
    expected.createDate = mappedNow;
    expected.modifiedHH = utc(2025, 3, 1, 8);
    EXPECT_EQ(actMapping::event(activity, user(), mappedNow), expected);
}

TEST(ActActivityTest, EndsFromEndTimeOrOnlyWithoutItFromTheDuration) {
    const Json start{{"id", "1"}, {"startTime", "2025-03-04T09:00:00"}};
    const Instant nine = utc(2025, 3, 4, 14);
    const std::pair<Json, Instant> cases[] = {
        {{{"endTime", "2025-03-04T10:00:00"}}, nine + 1h},
        {{{"duration", "1:30"}}, nine + 90min},
        {{{"endTime", ""}, {"duration", "1:30"}}, nine},
        {{{"endTime", nullptr}, {"duration", "1:30"}}, nine},
        {{{"endTime", "soon"}, {"duration", "1:30"}}, nine},
        {{{"endTime", "2025-03-04T08:00:00"}}, nine},
        {{{"duration", "0.5:15"}}, nine + 45min},
        {{{"duration", "x:1::30"}}, nine + 90min},
        {{{"duration", "2"}}, nine},
        {{{"duration", "-2:00"}}, nine},
        {{{"duration", 90}}, nine},
        {{{"duration", "inf:5"}}, nine}, // only one number
        {Json::object(), nine},
    };
    for (const auto& [fields, expectedEnd] : cases) {
        Json activity = start;
        activity.update(fields);
        EXPECT_EQ(mapped(activity).end, expectedEnd) << fields.dump();
    }
}

TEST(ActActivityTest, TimelessActivitiesBecomeWholeDays) {
    const struct {
        const char* start;
        Json end;
        Json timeless;
        bool allDay;
        Instant expectedStart;
        Instant expectedEnd;
    } cases[] = {
        {"2024-05-01T00:00:00", "2024-05-02T00:00:00", true, true, utc(2024, 5, 1, 12), utc(2024, 5, 1, 12)},
        {"2024-05-01T00:00:00", "2024-05-03T00:00:00", true, true, utc(2024, 5, 1, 12), utc(2024, 5, 2, 12)},
        {"2024-05-01T00:00:00", nullptr, true, true, utc(2024, 5, 1, 12), utc(2024, 5, 1, 12)},
        // The local day counts, not the UTC one: 22:00 local is 03:00 UTC the next day.
        {"2024-05-01T22:00:00", "2024-05-01T23:00:00", true, true, utc(2024, 5, 1, 12), utc(2024, 5, 1, 12)},
        {"2024-05-01T00:00:00", "2024-05-02T00:00:00", "true", false, utc(2024, 5, 1, 5), utc(2024, 5, 2, 5)},
        {"2024-05-01T00:00:00", "2024-05-02T00:00:00", 1, false, utc(2024, 5, 1, 5), utc(2024, 5, 2, 5)},
    };
    for (const auto& c : cases) {
        Json activity{{"id", "1"}, {"startTime", c.start}, {"isTimeless", c.timeless}};
        if (!c.end.is_null()) {
            activity["endTime"] = c.end;
        }
        const CalendarEvent event = mapped(activity);
        EXPECT_EQ(event.allDay, c.allDay) << activity.dump();
        EXPECT_EQ(event.start, c.expectedStart) << activity.dump();
        EXPECT_EQ(event.end, c.expectedEnd) << activity.dump();
        EXPECT_EQ(event.eventTZ, c.allDay ? "" : "Etc/GMT+5") << activity.dump();
    }
}

TEST(ActActivityTest, AlarmsOnlyWhenAlarmed) {
    const std::pair<Json, int> cases[] = {
        {{{"isAlarmed", true}, {"isTimeless", true}, {"leadMinutes", 30}}, 480},
        {{{"isAlarmed", true}}, 15},
        {{{"isAlarmed", true}, {"leadMinutes", 5}}, 5},
        {{{"isAlarmed", true}, {"leadMinutes", 0}}, 0},
        {{{"isAlarmed", true}, {"leadMinutes", "10"}}, 15},
        {{{"isAlarmed", true}, {"leadMinutes", 7.5}}, 15},
        {{{"isAlarmed", false}, {"leadMinutes", 5}}, -1},
        {{{"isAlarmed", 1}, {"leadMinutes", 5}}, -1},
        {Json::object(), -1},
    };
    for (const auto& [fields, minutes] : cases) {
        Json activity{{"id", "1"}, {"startTime", "2024-05-01T09:00:00"}};
        activity.update(fields);
        EXPECT_EQ(mapped(activity).alarmMins, minutes) << fields.dump();
    }
}

TEST(ActActivityTest, ActivitiesWithoutIdOrReadableStartAreSkipped) {
    const char* cases[] = {
        R"({"startTime": "2024-05-01T09:00:00"})",
        R"({"id": "", "startTime": "2024-05-01T09:00:00"})",
        R"({"id": null, "startTime": "2024-05-01T09:00:00"})",
        R"({"id": "1"})",
        R"({"id": "1", "startTime": "tomorrow"})",
        R"({"id": "1", "startTime": "2024-05-01T09:00:00 Z"})",
        R"("not an activity")",
    };
    for (const char* activity : cases) {
        EXPECT_EQ(actMapping::event(Json::parse(activity), user(), mappedNow), std::nullopt) << activity;
    }
    const auto numeric = actMapping::event(
        Json{{"id", 42}, {"startTime", "2024-05-01T09:00:00"}, {"seriesID", ""}}, user(), mappedNow);
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->externalId, "42");
    EXPECT_EQ(numeric->seriesId, std::nullopt);
    EXPECT_EQ(numeric->contacts, "");
    EXPECT_EQ(numeric->modifiedHH, std::nullopt);
}

// ---- Events to activity records ------------------------------------------------------------

TEST(ActRecordTest, WritesLocalWallClockTimesAndTheFieldsActReads) {
    CalendarEvent meeting("Review", utc(2025, 3, 4, 14), utc(2025, 3, 4, 15), false);
    meeting.alarmMins = 15;
    meeting.location = "Room 4";
    meeting.note = "Agenda";
    meeting.isPrivate = true;
    meeting.completed = true;
    CalendarEvent oneDay("Trip", utc(2025, 3, 4, 12), utc(2025, 3, 4, 12), true);
    oneDay.alarmMins = 480;
    oneDay.activityType = "Personal";
    CalendarEvent threeDays = oneDay;
    threeDays.end = utc(2025, 3, 6, 12);
    threeDays.alarmMins = -1;
    CalendarEvent call("Call Ann", utc(2025, 3, 4, 14), utc(2025, 3, 4, 14, 10), false);
    call.alarmMins = 0;
    call.activityType = "Call";

    const std::pair<CalendarEvent, Json> cases[] = {
        {meeting,
         {{"subject", "Review"},
          {"startTime", "2025-03-04T09:00:00"},
          {"endTime", "2025-03-04T10:00:00"},
          {"isTimeless", false},
          {"location", "Room 4"},
          {"details", "Agenda"},
          {"isPrivate", true},
          {"isCleared", true},
          {"isAlarmed", true},
          {"leadMinutes", 15},
          {"activityTypeName", "Meeting"}}},
        {oneDay,
         {{"subject", "Trip"},
          {"startTime", "2025-03-04T00:00:00"},
          {"endTime", "2025-03-05T00:00:00"},
          {"isTimeless", true},
          {"location", ""},
          {"details", ""},
          {"isPrivate", false},
          {"isCleared", false},
          {"isAlarmed", true},
          {"activityTypeName", "Personal"}}},
        {threeDays,
         {{"subject", "Trip"},
          {"startTime", "2025-03-04T00:00:00"},
          {"endTime", "2025-03-07T00:00:00"},
          {"isTimeless", true},
          {"location", ""},
          {"details", ""},
          {"isPrivate", false},
          {"isCleared", false},
          {"isAlarmed", false},
          {"activityTypeName", "Personal"}}},
        {call,
         {{"subject", "Call Ann"},
          {"startTime", "2025-03-04T09:00:00"},
          {"endTime", "2025-03-04T09:10:00"},
          {"isTimeless", false},
          {"location", ""},
          {"details", ""},
          {"isPrivate", false},
          {"isCleared", false},
          {"isAlarmed", true},
          {"leadMinutes", 0},
          {"activityTypeName", "Call"}}},
    };
    for (const auto& [event, expected] : cases) {
        const Json record = actMapping::record(event, user());
        EXPECT_EQ(record, expected) << event.subject;
        // Written and read back, the times and the whole-day flag are the same.
        Json back = record;
        back["id"] = "1";
        const CalendarEvent read = mapped(back);
        EXPECT_EQ(read.allDay, event.allDay) << event.subject;
        EXPECT_EQ(read.start, event.start) << event.subject;
        EXPECT_EQ(read.end, event.end) << event.subject;
        EXPECT_EQ(read.alarmMins, event.alarmMins < 0 ? -1 : event.alarmMins) << event.subject;
    }
}

} // namespace
} // namespace harbinet
