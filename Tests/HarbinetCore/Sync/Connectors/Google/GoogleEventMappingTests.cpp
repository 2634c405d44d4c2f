// Guards the mapping of one Google event object to a change: times (all-day and timed, zones),
// recurrence lines with their exception days read in the event's zone, alarms with the all-day
// rule, privacy, colours, categories and completion, occurrences, cancellations and the items
// that are dropped. Each case patches a plain timed item and states the whole expected change.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Util/ColorHex.h"
#include "Util/DayKey.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace harbinet {

// Readable failures: the fields a mapping sets, not the bytes of the record.
static void PrintTo(const RemoteEvent& change, std::ostream* out) {
    const auto& e = change.event;
    const auto ms = [](std::optional<Instant> t) {
        return t ? std::to_string(millisSinceEpoch(*t)) : std::string("-");
    };
    const auto list = [](const std::vector<std::string>& items) {
        std::string text;
        for (const auto& item : items) {
            text += (text.empty() ? "" : ",") + item;
        }
        return text;
    };
    *out << "{id=" << e.externalId.value_or("-") << " subject=" << e.subject << " note=" << e.note
         << " location=" << e.location << " allDay=" << e.allDay << " start=" << ms(e.start)
         << " end=" << ms(e.end) << " tz=" << e.eventTZ << " ruleTZ=" << e.rruleTZ << " rrule=" << e.rrule
         << " ex=" << list(e.exceptionDates) << " custom=" << list(e.customDates) << " alarm=" << e.alarmMins
         << " busy=" << e.busyStatus << " private=" << e.isPrivate
         << " colour=" << (e.colorInt ? *e.colorInt : 0) << " categories=" << list(e.categories)
         << " completed=" << e.completed << " etag=" << e.etag.value_or("-")
         << " original=" << ms(e.originalInstanceDate) << " parent=" << change.parentExternalId.value_or("-")
         << " modified=" << ms(change.modified) << " deleted=" << change.deleted << " cancelled="
         << (change.cancelledInstance
                 ? change.cancelledInstance->parentExternalId + "@" + change.cancelledInstance->day.text()
                 : "-")
         << "}";
}

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::utc;

const Instant googleEventMappingNow = utc(2026, 3, 15, 10);
const Calendar& newYork() {
    static const Calendar calendar = *Calendar::named("America/New_York");
    return calendar;
}

constexpr const char* plainItem = R"({
    "id": "e1",
    "start": {"dateTime": "2026-03-10T09:00:00Z", "timeZone": "Europe/Berlin"},
    "end": {"dateTime": "2026-03-10T10:00:00Z", "timeZone": "Europe/Berlin"}
})";

// What the plain item maps to.
RemoteEvent plainChange() {
    CalendarEvent e;
    e.start = utc(2026, 3, 10, 9);
    e.end = utc(2026, 3, 10, 10);
    e.eventTZ = "Europe/Berlin";
    e.rruleTZ = "Europe/Berlin";
    e.externalId = "e1";
    e.calendarRemoteId = "cal-1";
    e.modifiedPC = googleEventMappingNow;
    e.createDate = googleEventMappingNow;
    return RemoteEvent(e);
}

// The plain item's times replaced by these dates.
std::string allDay(const char* start, const char* end, const char* more = "") {
    return std::string(R"({"start": {"date": ")") + start +
           R"(", "dateTime": null, "timeZone": null}, "end": )" +
           (end ? std::string(R"({"date": ")") + end + R"(", "dateTime": null, "timeZone": null})" : "null") +
           more + "}";
}

// The plain change as an all-day event from `first` to `last`.
void asAllDay(RemoteEvent& r, DayKey first, DayKey last) {
    r.event.allDay = true;
    r.event.start = first.noonUTC();
    r.event.end = last.noonUTC();
    r.event.eventTZ.clear();
    r.event.rruleTZ = "UTC";
}

struct MappingCase {
    const char* name;
    const char* patch;                          // merged into the plain item (null removes a member)
    std::function<void(RemoteEvent&)> expected; // applied to the plain change; empty: dropped
    std::string allDayPatch = {};               // used instead of `patch` when set
};

const MappingCase mappingCases[] = {
    // ---- Times ---------------------------------------------------------------------------
    {"timed event keeps its own zone", "{}", [](RemoteEvent&) {}},
    {"timed event without a zone takes the user's", R"({"start": {"timeZone": null}})",
     [](RemoteEvent& r) { r.event.eventTZ = r.event.rruleTZ = "America/New_York"; }},
    {"offsets and fractions are read", R"({"start": {"dateTime": "2026-03-10T10:00:00.250+01:00"}})",
     [](RemoteEvent& r) { r.event.start = utc(2026, 3, 10, 9) + 250ms; }},
    {"an end before the start ends at the start", R"({"end": {"dateTime": "2026-03-10T08:00:00Z"}})",
     [](RemoteEvent& r) { r.event.end = r.event.start; }},
    {"a missing end ends at the start", R"({"end": null})",
     [](RemoteEvent& r) { r.event.end = r.event.start; }},
    {"one all-day day has start equal to end", nullptr,
     [](RemoteEvent& r) { asAllDay(r, DayKey{20260310}, DayKey{20260310}); },
     allDay("2026-03-10", "2026-03-11")},
    {"the all-day end date is the day after the last", nullptr,
     [](RemoteEvent& r) { asAllDay(r, DayKey{20260310}, DayKey{20260312}); },
     allDay("2026-03-10", "2026-03-13")},
    {"an all-day event without an end lasts one day", nullptr,
     [](RemoteEvent& r) { asAllDay(r, DayKey{20260310}, DayKey{20260310}); }, allDay("2026-03-10", nullptr)},
    {"an unreadable all-day end lasts one day", nullptr,
     [](RemoteEvent& r) { asAllDay(r, DayKey{20260310}, DayKey{20260310}); }, allDay("2026-03-10", "soon")},
    {"an all-day end on a day that does not exist lasts one day", nullptr,
     [](RemoteEvent& r) { asAllDay(r, DayKey{20260310}, DayKey{20260310}); },
     allDay("2026-03-10", "2026-02-30")},
    {"an all-day start on a day that does not exist drops the item",
     nullptr,
     {},
     allDay("2013-2-560", "2013-2-560")},
    {"an unreadable start drops the item", R"({"start": {"dateTime": "10 March"}})", {}},
    {"a missing start drops the item", R"({"start": null})", {}},
    {"a missing id drops the item", R"({"id": null})", {}},
    {"an empty id drops the item", R"({"id": ""})", {}},
    {"an id that is not text drops the item", R"({"id": 17})", {}},

    // ---- Plain fields --------------------------------------------------------------------
    {"texts, etag and the modification time",
     R"({"summary": "Lunch", "description": "With Sam", "location": "Cafe", "etag": "\"3\"",
         "updated": "2026-03-09T08:00:00.123Z"})",
     [](RemoteEvent& r) {
         r.event.subject = "Lunch";
         r.event.note = "With Sam";
         r.event.location = "Cafe";
         r.event.etag = "\"3\"";
         r.modified = utc(2026, 3, 9, 8) + 123ms;
     }},
    {"members of the wrong type count as missing",
     R"({"summary": 5, "description": [], "etag": true, "updated": "yesterday", "reminders": "none"})",
     [](RemoteEvent&) {}},
    {"transparent is free, private hides", R"({"transparency": "transparent", "visibility": "private"})",
     [](RemoteEvent& r) {
         r.event.busyStatus = 0;
         r.event.isPrivate = true;
     }},
    {"confidential hides too, opaque is busy", R"({"transparency": "opaque", "visibility": "confidential"})",
     [](RemoteEvent& r) { r.event.isPrivate = true; }},
    {"a known colour id gives its colour", R"({"colorId": "11"})",
     [](RemoteEvent& r) { r.event.colorInt = colorHex::argb("D50000"); }},
    {"an unknown colour id gives none", R"({"colorId": "12"})", [](RemoteEvent&) {}},
    {"categories split at tabs, completion is exactly 1",
     R"({"extendedProperties": {"private": {"hbtCategories": "Work\t\tHome\t", "hbtCompleted": "1"}}})",
     [](RemoteEvent& r) {
         r.event.categories = {"Work", "Home"};
         r.event.completed = true;
     }},
    {"completion other than 1 is open",
     R"({"extendedProperties": {"private": {"hbtCategories": 3, "hbtCompleted": "true"}}})",
     [](RemoteEvent&) {}},

    // ---- Recurrence ----------------------------------------------------------------------
    {"the last rule line wins and keeps its case",
     R"({"recurrence": ["RRULE:FREQ=DAILY", "rrule:FREQ=WEEKLY;byday=TU", "X-OTHER:1", 7]})",
     [](RemoteEvent& r) { r.event.rrule = "FREQ=WEEKLY;byday=TU"; }},
    {"date exceptions and added dates",
     R"({"recurrence": ["RRULE:FREQ=WEEKLY", "EXDATE;VALUE=DATE:20260310,,20260317", "RDATE;VALUE=DATE:20260320"]})",
     [](RemoteEvent& r) {
         r.event.rrule = "FREQ=WEEKLY";
         r.event.exceptionDates = {"20260310", "20260317"};
         r.event.customDates = {"20260320"};
     }},
    {"a local date-time exception keeps its own date",
     R"({"recurrence": ["RRULE:FREQ=DAILY", "EXDATE;TZID=Asia/Tokyo:20260311T080000"]})",
     [](RemoteEvent& r) {
         r.event.rrule = "FREQ=DAILY";
         r.event.exceptionDates = {"20260311"};
     }},
    {"a UTC exception just after midnight is the day before west of UTC",
     R"({"start": {"timeZone": "America/Los_Angeles"},
         "recurrence": ["RRULE:FREQ=DAILY", "EXDATE:20260311T003000Z,2026"]})",
     [](RemoteEvent& r) {
         r.event.eventTZ = r.event.rruleTZ = "America/Los_Angeles";
         r.event.rrule = "FREQ=DAILY";
         r.event.exceptionDates = {"20260310"};
     }},
    {"an all-day series reads UTC exceptions in UTC", nullptr,
     [](RemoteEvent& r) {
         asAllDay(r, DayKey{20260310}, DayKey{20260310});
         r.event.rrule = "FREQ=DAILY";
         r.event.exceptionDates = {"20260311"};
     },
     allDay("2026-03-10", "2026-03-11",
            R"(, "recurrence": ["RRULE:FREQ=DAILY", "EXDATE:20260311T003000Z"])")},
    {"an exception line without a value after its colon reads the part before",
     R"({"recurrence": ["EXDATE20260312:"]})", [](RemoteEvent& r) { r.event.exceptionDates = {"20260312"}; }},

    // ---- Alarms --------------------------------------------------------------------------
    {"the earliest override of a timed event",
     R"({"reminders": {"useDefault": false, "overrides": [{"method": "popup", "minutes": 30}, {"minutes": 10},
                                                          {"minutes": "5"}]}})",
     [](RemoteEvent& r) { r.event.alarmMins = 10; }},
    {"the default reminder of a timed event is ten minutes", R"({"reminders": {"useDefault": true}})",
     [](RemoteEvent& r) { r.event.alarmMins = 10; }},
    {"an all-day event never takes the default", nullptr,
     [](RemoteEvent& r) { asAllDay(r, DayKey{20260310}, DayKey{20260310}); },
     allDay("2026-03-10", "2026-03-11", R"(, "reminders": {"useDefault": true})")},
    {"15:00 the day before an all-day event is 540 minutes", nullptr,
     [](RemoteEvent& r) {
         asAllDay(r, DayKey{20260310}, DayKey{20260310});
         r.event.alarmMins = 540;
     },
     allDay("2026-03-10", "2026-03-11", R"(, "reminders": {"overrides": [{"minutes": 900}]})")},
    {"a whole day before an all-day event is 0", nullptr,
     [](RemoteEvent& r) {
         asAllDay(r, DayKey{20260310}, DayKey{20260310});
         r.event.alarmMins = 0;
     },
     allDay("2026-03-10", "2026-03-11", R"(, "reminders": {"overrides": [{"minutes": 1440}]})")},

    // ---- Occurrences and cancellations ---------------------------------------------------
    {"a changed timed occurrence names its series and day",
     R"({"id": "M_20260310T140000Z", "recurringEventId": "M",
         "originalStartTime": {"dateTime": "2026-03-11T02:00:00Z", "timeZone": "America/New_York"}})",
     [](RemoteEvent& r) {
         r.event.externalId = "M_20260310T140000Z";
         r.parentExternalId = "M";
         // The day in the original start's zone (10 March in New York), from midnight in the event's.
         r.event.originalInstanceDate = utc(2026, 3, 9, 23);
     }},
    {"a changed all-day occurrence is placed at noon UTC of its day", nullptr,
     [](RemoteEvent& r) {
         asAllDay(r, DayKey{20260311}, DayKey{20260311});
         r.event.externalId = "M_20260310";
         r.parentExternalId = "M";
         r.event.originalInstanceDate = DayKey{20260310}.noonUTC();
     },
     allDay("2026-03-11", "2026-03-12",
            R"(, "id": "M_20260310", "recurringEventId": "M", "originalStartTime": {"date": "2026-03-10"})")},
    {"a cancelled occurrence is a cancelled day of its series, under its own id",
     R"({"id": "M_20260310", "status": "cancelled", "recurringEventId": "M", "summary": "Standup",
         "description": "not read", "colorId": "1",
         "originalStartTime": {"date": "2026-03-10"}})",
     [](RemoteEvent& r) {
         CalendarEvent e;
         e.start = e.end = e.modifiedPC = e.createDate = googleEventMappingNow;
         e.subject = "Standup";
         e.externalId = "M_20260310";
         e.calendarRemoteId = "cal-1";
         r = RemoteEvent(e);
         r.cancelledInstance = RemoteEvent::CancelledInstance{"M", DayKey{20260310}};
     }},
    {"a cancelled event without a series is a deletion", R"({"status": "cancelled", "location": "not read"})",
     [](RemoteEvent& r) {
         CalendarEvent e;
         e.start = e.end = e.modifiedPC = e.createDate = googleEventMappingNow;
         e.externalId = "e1";
         e.calendarRemoteId = "cal-1";
         r = RemoteEvent(e, std::nullopt, std::nullopt, true);
     }},
    {"a cancelled occurrence of an unreadable day is a deletion of its own id",
     R"({"id": "M_x", "status": "cancelled", "recurringEventId": "M", "originalStartTime": {"dateTime": "never"}})",
     [](RemoteEvent& r) {
         CalendarEvent e;
         e.start = e.end = e.modifiedPC = e.createDate = googleEventMappingNow;
         e.externalId = "M_x";
         e.calendarRemoteId = "cal-1";
         r = RemoteEvent(e, std::nullopt, std::nullopt, true);
     }},
};

void PrintTo(const MappingCase& c, std::ostream* out) {
    *out << c.name;
}

class GoogleMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(GoogleMapping, MapsTheItem) {
    const auto& c = GetParam();
    Json item = Json::parse(plainItem);
    item.merge_patch(Json::parse(c.allDayPatch.empty() ? std::string(c.patch) : c.allDayPatch));
    const auto change = GoogleConnector::remoteEvent(item, "cal-1", googleEventMappingNow, newYork());
    if (!c.expected) {
        EXPECT_FALSE(change.has_value());
        return;
    }
    RemoteEvent expected = plainChange();
    c.expected(expected);
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(*change, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, GoogleMapping, ::testing::ValuesIn(mappingCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

TEST(GoogleMappingItems, ItemsThatAreNotObjectsAreDropped) {
    for (const char* text : {"[]", "\"e1\"", "null", "3"}) {
        EXPECT_FALSE(
            GoogleConnector::remoteEvent(Json::parse(text), "cal-1", googleEventMappingNow, newYork()))
            << text;
    }
}

TEST(GoogleDateTimes, ReadWithOrWithoutFractionAndRefuseTheRest) {
    EXPECT_EQ(GoogleConnector::parseDateTime("2026-03-10T09:00:00Z"), utc(2026, 3, 10, 9));
    EXPECT_EQ(GoogleConnector::parseDateTime("2026-03-10T09:00:00.5Z"), utc(2026, 3, 10, 9) + 500ms);
    EXPECT_EQ(GoogleConnector::parseDateTime("2026-03-10T04:00:00-05:00"), utc(2026, 3, 10, 9));
    // RFC 3339's offset has its colon (section 5.6), and Google writes it so.
    for (const char* bad :
         {"", "2026-03-10", "2026-03-10T09:00:00", "2026-02-30T09:00:00Z", "2026-03-10T04:00:00-0500",
          "2026-03-10T24:00:00Z", "2026-03-10T09:00:00.Z", "2026-03-10T09:00:00Z junk"}) {
        EXPECT_FALSE(GoogleConnector::parseDateTime(bad)) << bad;
    }
}

} // namespace
} // namespace harbinet
