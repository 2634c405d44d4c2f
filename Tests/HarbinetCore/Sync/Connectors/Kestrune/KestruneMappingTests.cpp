// Kestrune rows to events and events to upload records: times of timed and all-day rows,
// the lenient readings of numbers and flags, deleted and unusable rows, categories with their
// colours, and the upload record's times, zones, colours and text limits.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Kestrune/KestruneMapping.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;

using test::utc;

// Passed to the mapping as the current time. It comes back as createDate and modifiedPC of a full
// row and as the start of a deleted one.
const Instant mappedAt = utc(2024, 6, 1, 9);

// A timed row that maps as it stands. update() replaces members of the same name and adds the
// others, so passing {"EndTimeUTC", nullptr} leaves the member in the row with a null value
// instead of removing it.
Json timedRow(Json extra = Json::object()) {
    Json row = {{"Id", "R1"},
                {"Subject", "Review"},
                {"StartTimeUTC", "2024-03-10 17:00:00"},
                {"EndTimeUTC", "2024-03-10 18:00:00"}};
    row.update(extra);
    return row;
}

// This row has no start at all, so a test that expects an event must add StartTime or StartTimeUTC
// itself.
Json allDayRow(Json extra = Json::object()) {
    Json row = {{"Id", "D1"}, {"Subject", "Trip"}, {"Allday", "1"}};
    row.update(extra);
    return row;
}

// Maps a row that is expected to be usable. ASSERT_TRUE needs a function returning void, so a row
// that gives nothing is reported with EXPECT_TRUE and an empty event stands in, which lets the
// calling test run on without reading an empty optional.
RemoteEvent kestruneMappingMapped(const Json& row) {
    const auto change = kestruneMapping::remoteEvent(row, mappedAt);
    EXPECT_TRUE(change) << row.dump();
    return change.value_or(RemoteEvent{});
}

TEST(KestruneMapping, FullRowMapsEveryMember) {
    // The row mixes numbers, booleans and texts, because the mapping accepts a value in more than
    // one form: Id is the number 501 and becomes "501", while AlarmMins is the text "10" and
    // becomes 10.
    const Json row = {{"Id", 501},
                      {"Modified", "2024-05-01 10:00:00"},
                      {"Subject", "Standup"},
                      {"Location", "Room"},
                      {"Note", "line 1\r\nline 2\rend"},
                      {"Allday", "0"},
                      {"StartTimeUTC", "2024-05-02 08:00:00"},
                      {"EndTimeUTC", "2024-05-02 08:15:00"},
                      {"StartTime", "ignored"},
                      {"AlarmMins", "10"},
                      {"RRule", "RRULE:FREQ=DAILY"},
                      {"Exdate", "2024-05-03,20240504"},
                      {"RDate", "2024-06-01"},
                      {"TimeZone", "Europe/Berlin"},
                      {"Private", true},
                      {"Completed", "0"},
                      {"BusyStatus", 1},
                      {"Category", "Work\t \tHome \tWork"},
                      {"Contacts", "Ann;Bob"},
                      {"ParentId", "0"},
                      {"DeviceId", "OTHER"}};
    const RemoteEvent change = kestruneMappingMapped(row);

    // The event is compared as a whole, so a member not set here must keep its default. Among the
    // conversions: "\r\n" becomes "\n" but a lone "\r" stays, both date shapes of Exdate end up as
    // eight digits, and the semicolon in Contacts becomes a tab. Category is split at tabs, the
    // blank part is dropped, "Home " is trimmed and the second "Work" is kept.
    CalendarEvent expected;
    expected.subject = "Standup";
    expected.externalId = "501";
    expected.location = "Room";
    expected.note = "line 1\nline 2\rend";
    expected.start = utc(2024, 5, 2, 8);
    expected.end = utc(2024, 5, 2, 8, 15);
    expected.alarmMins = 10;
    expected.rrule = "FREQ=DAILY";
    expected.exceptionDates = {"20240503", "20240504"};
    expected.customDates = {"20240601"};
    expected.eventTZ = "Europe/Berlin";
    expected.rruleTZ = "Europe/Berlin";
    expected.isPrivate = true;
    expected.busyStatus = 1;
    expected.categories = {"Work", "Home", "Work"};
    expected.calendarRemoteId = "kestrune";
    expected.contacts = "Ann\tBob";
    expected.createDate = expected.modifiedPC = mappedAt;
    EXPECT_EQ(change.event, expected);
    // A ParentId of "0" means that the row has no parent.
    EXPECT_FALSE(change.parentExternalId);
    // In May Pacific time is seven hours behind UTC, so 10:00 becomes 17:00. The start and end
    // texts are read as UTC and don't shift.
    EXPECT_EQ(change.modified, utc(2024, 5, 1, 17)) << "stamps are Pacific time";
    EXPECT_FALSE(change.deleted);
    EXPECT_FALSE(change.cancelledInstance);
}

TEST(KestruneMapping, TimesOfTimedAndAllDayRows) {
    // A timed row is read from its UTC texts. An all-day row takes the day from StartTime or, when
    // that is empty, from StartTimeUTC, and is put at 12:00 UTC of that day: "2024-05-01 00:00:00"
    // gives May 1 at noon. A missing end, or one before the start, becomes the start, so end is
    // not before start in the resulting event.
    const struct {
        const char* name;
        Json row;
        Instant start, end;
    } cases[] = {
        {"end before start is raised", timedRow({{"EndTimeUTC", "2024-03-10 16:00:00"}}),
         utc(2024, 3, 10, 17), utc(2024, 3, 10, 17)},
        {"no end", timedRow({{"EndTimeUTC", nullptr}}), utc(2024, 3, 10, 17), utc(2024, 3, 10, 17)},
        {"timed ignores the local texts",
         timedRow({{"StartTime", "2020-01-01 00:00:00"}, {"EndTime", "2020-01-01 00:00:00"}}),
         utc(2024, 3, 10, 17), utc(2024, 3, 10, 18)},
        {"all-day from its day texts",
         allDayRow({{"StartTime", "2024-05-01 00:00:00"}, {"EndTime", "2024-05-01 00:00:00"}}),
         utc(2024, 5, 1, 12), utc(2024, 5, 1, 12)},
        {"all-day falls back to the UTC texts",
         allDayRow({{"StartTime", ""},
                    {"StartTimeUTC", "2024-05-01 12:00:00"},
                    {"EndTime", "2024-05-03 00:00:00"}}),
         utc(2024, 5, 1, 12), utc(2024, 5, 3, 12)},
        {"all-day end from EndTimeUTC",
         allDayRow({{"StartTime", "2024-05-01 00:00:00"}, {"EndTimeUTC", "2024-05-02 12:00:00"}}),
         utc(2024, 5, 1, 12), utc(2024, 5, 2, 12)},
        {"all-day without an end is one day", allDayRow({{"StartTime", "2024-05-01 00:00:00"}}),
         utc(2024, 5, 1, 12), utc(2024, 5, 1, 12)},
        {"all-day end day before the start day is raised",
         allDayRow({{"StartTime", "2024-05-04 00:00:00"}, {"EndTime", "2024-05-01 00:00:00"}}),
         utc(2024, 5, 4, 12), utc(2024, 5, 4, 12)},
    };
    for (const auto& c : cases) {
        const auto event = kestruneMappingMapped(c.row).event;
        EXPECT_EQ(event.start, c.start) << c.name;
        EXPECT_EQ(event.end, c.end) << c.name;
    }
    // The row's zone is kept as the event's zone, but the rule of an all-day event runs in UTC, in
    // line with its noon UTC times. A timed row uses its own zone for both.
    const auto allDay =
        kestruneMappingMapped(allDayRow({{"StartTime", "2024-05-01 00:00:00"}, {"TimeZone", "Asia/Tokyo"}}))
            .event;
    EXPECT_TRUE(allDay.allDay);
    EXPECT_EQ(allDay.eventTZ, "Asia/Tokyo");
    EXPECT_EQ(allDay.rruleTZ, "UTC");
}

TEST(KestruneMapping, AlarmAndBusyStatusReadStrictIntegers) {
    // A text counts as a number when it is an optional sign and digits from end to end and fits an
    // int: "+15" is 15, while " 15", "abc" and "99999999999" are unreadable. An unreadable alarm
    // gives -1, and so does the negative "-5". An unreadable busy status falls back to 2 for a
    // timed row and 0 for an all-day one, yet a readable -5 is passed on unchanged.
    const struct {
        Json value;
        int alarm;  // from "AlarmMins"
        int timed;  // "BusyStatus" of a timed row
        int allDay; // "BusyStatus" of an all-day row
    } cases[] = {
        {"15", 15, 15, 15},  {"+15", 15, 15, 15},
        {15, 15, 15, 15},    {"3", 3, 3, 3},
        {"-5", -1, -5, -5},  {"", -1, 2, 0},
        {"abc", -1, 2, 0},   {" 15", -1, 2, 0},
        {nullptr, -1, 2, 0}, {"99999999999", -1, 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kestruneMappingMapped(timedRow({{"AlarmMins", c.value}})).event.alarmMins, c.alarm)
            << c.value.dump();
        EXPECT_EQ(kestruneMappingMapped(timedRow({{"BusyStatus", c.value}})).event.busyStatus, c.timed)
            << c.value.dump();
        // StartTime has to be added here, since without a start the row would map to nothing and
        // the fallback of 0 would not be tested.
        EXPECT_EQ(
            kestruneMappingMapped(allDayRow({{"StartTime", "2024-05-01 00:00:00"}, {"BusyStatus", c.value}}))
                .event.busyStatus,
            c.allDay)
            << c.value.dump();
    }
}

TEST(KestruneMapping, RowsThatCannotBeUsedGiveNothing) {
    // A row needs an id, even when it is a deletion, and a live row needs a start it can read. The
    // "T" and "Z" of the third case don't fit the expected "date time" form with a space, so that
    // text counts as no start.
    const struct {
        const char* name;
        Json row;
    } cases[] = {
        {"no id", timedRow({{"Id", ""}})},
        {"deleted without id", {{"Deleted", "1"}}},
        {"timed without a readable start", timedRow({{"StartTimeUTC", "2024-03-10T17:00:00Z"}})},
        {"all-day without any start", allDayRow({{"StartTimeUTC", ""}})},
        {"not an object", Json::array({1, 2})},
    };
    for (const auto& c : cases) {
        // remoteEvent is called directly because the helper above reports an empty result as a
        // failure.
        EXPECT_FALSE(kestruneMapping::remoteEvent(c.row, mappedAt)) << c.name;
    }
}

TEST(KestruneMapping, DeletedRowCarriesOnlyItsIdAndSubject) {
    // A deletion needs no start: this row has none and is still mapped.
    const auto change = kestruneMappingMapped({{"Id", "R9"},
                                               {"Deleted", 1},
                                               {"Subject", "Gone"},
                                               {"Modified", "2024-01-15 10:00:00"},
                                               {"Location", "not read"},
                                               {"ParentId", "P"}});
    EXPECT_TRUE(change.deleted);
    EXPECT_EQ(change.event.externalId, "R9");
    EXPECT_EQ(change.event.subject, "Gone");
    // Location and ParentId are present in the row but must not reach the change.
    EXPECT_EQ(change.event.location, "");
    // With no time in the row, the start is filled with the time of mapping.
    EXPECT_EQ(change.event.start, mappedAt);
    EXPECT_FALSE(change.parentExternalId);
    // In January Pacific time is eight hours behind UTC, so 10:00 becomes 18:00. Together with the
    // May stamp of the full row this shows that the offset follows the date and is not fixed.
    EXPECT_EQ(change.modified, utc(2024, 1, 15, 18));
}

TEST(KestruneMapping, ParentIdMakesADetachedOccurrence) {
    // "0", an empty text and null stand for no parent. Other ids are kept as text, so the number
    // 1234 becomes "1234".
    const struct {
        Json parent;
        std::optional<std::string> expected;
    } cases[] = {
        {"0", std::nullopt}, {"", std::nullopt}, {nullptr, std::nullopt}, {1234, "1234"}, {"S-1", "S-1"}};
    for (const auto& c : cases) {
        const auto change = kestruneMappingMapped(timedRow({{"ParentId", c.parent}}));
        EXPECT_EQ(change.parentExternalId, c.expected) << c.parent.dump();
        // The occurrence that a detached row replaces is identified by the row's own start, here
        // 17:00 UTC. A row without a parent must leave the member empty.
        EXPECT_EQ(change.event.originalInstanceDate,
                  c.expected ? std::optional<Instant>(utc(2024, 3, 10, 17)) : std::nullopt);
    }
}

TEST(KestruneMapping, RuleAndFlagTexts) {
    // The "RRULE:" prefix is removed whatever its case, and a rule without it passes through
    // unchanged.
    EXPECT_EQ(kestruneMappingMapped(timedRow({{"RRule", "rrule:FREQ=DAILY"}})).event.rrule, "FREQ=DAILY");
    EXPECT_EQ(kestruneMappingMapped(timedRow({{"RRule", "FREQ=DAILY"}})).event.rrule, "FREQ=DAILY");
    EXPECT_TRUE(kestruneMappingMapped(timedRow({{"Private", true}, {"Completed", 1}})).event.isPrivate);
    EXPECT_TRUE(kestruneMappingMapped(timedRow({{"Private", true}, {"Completed", 1}})).event.completed);
    // A text such as "yes" is no known flag value and reads as false; it doesn't make the row
    // unusable.
    EXPECT_FALSE(kestruneMappingMapped(timedRow({{"Private", "yes"}})).event.isPrivate);
    // An unreadable stamp leaves the modification time empty, while the event itself is still
    // mapped.
    EXPECT_FALSE(kestruneMappingMapped(timedRow({{"Modified", "yesterday"}})).modified);
}

TEST(KestruneMapping, CategoriesOfRowsWithTheirColours) {
    // Names and colours are paired by position. A colour text is an index, a colon and the colour
    // with its bytes in blue, green, red order, so "1:0000FF" becomes index 1 and "FF0000". The
    // third name has no colour at its position and is left out.
    const auto named =
        kestruneMapping::categoryColors({{"Category", "A\tB\tC"}, {"CategoryColors", "1:0000FF\t2:00FF00"}});
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0], (Category{0, "A", "FF0000", 1}));
    EXPECT_EQ(named[1], (Category{0, "B", "00FF00", 2}));

    // A row of the category table carries one name and one colour, and each has a second member
    // that is read when the first is empty. An index without a colour, such as "30", takes its
    // colour from the built-in palette. A row without a name, or one marked deleted, gives no
    // category.
    const struct {
        const char* name;
        Json row;
        std::optional<Category> category;
    } cases[] = {
        {"name", {{"Name", "Work"}, {"Color", "3:0080FF"}}, Category{0, "Work", "FF8000", 3}},
        {"category member stands in for the name",
         {{"Name", ""}, {"Category", "Work"}, {"Color", "1:000000"}},
         Category{0, "Work", "000000", 1}},
        {"second colour member",
         {{"Name", "W"}, {"Color", ""}, {"CategoryColor", "4:0000FF"}},
         Category{0, "W", "FF0000", 4}},
        {"index alone takes the palette", {{"Name", "W"}, {"Color", "30"}}, Category{0, "W", "9FDCC9", 30}},
        {"no name", {{"Name", ""}, {"Color", "1:000000"}}, std::nullopt},
        {"deleted", {{"Name", "W"}, {"Deleted", "1"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kestruneMapping::category(c.row), c.category) << c.name;
    }
}

// ---- Upload record --------------------------------------------------------------------------

const Calendar& kestruneMappingBerlin() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid in each test that uses it.
    static const Calendar zone = test::berlin();
    return zone;
}

// 14:00 UTC on July 1 is 10:00 in New York and 16:00 in Berlin, so a record that uses the wrong
// zone for its local texts shows up at once.
CalendarEvent kestruneMappingTimedEvent() {
    CalendarEvent event;
    event.subject = "Call";
    event.start = utc(2024, 7, 1, 14);
    event.end = utc(2024, 7, 1, 15);
    event.eventTZ = "America/New_York";
    return event;
}

// Makes a record with "DEV" as the device id and Berlin as the machine's zone. The parent comes
// last here, although record takes it second, so that most tests can leave it out.
Json recordOf(const CalendarEvent& event, const KestruneColorLookup& colors = {},
              std::optional<std::string> parent = std::nullopt) {
    return kestruneMapping::record(event, parent, colors, "DEV", kestruneMappingBerlin());
}

TEST(KestruneMapping, RecordOfATimedEvent) {
    CalendarEvent event = kestruneMappingTimedEvent();
    event.alarmMins = 15;
    event.busyStatus = 3;
    event.rrule = "FREQ=WEEKLY;UNTIL=20241231T235959Z";
    event.exceptionDates = {"20240708", "20240715"};
    // The record is compared whole, so an extra member fails as well as a missing one. Numbers and
    // flags are sent as texts, "15" and "0". RecurrenceEnd is the date written in UNTIL: 23:59:59
    // UTC on December 31 is already January 1 in Berlin, and the date must not move with it.
    // TimeZoneInfo holds the standard offset in minutes and, after a tab, the daylight saving
    // minutes in force at the start: -300 and 60 for New York in July.
    const Json expected = {
        {"Subject", "Call"},
        {"Location", ""},
        {"Note", ""},
        {"Allday", "0"},
        {"AlarmMins", "15"},
        {"Private", "0"},
        {"Completed", "0"},
        {"BusyStatus", "3"},
        {"Notify", "0"},
        {"DeviceId", "DEV"},
        {"Category", ""},
        {"RRule", "FREQ=WEEKLY;UNTIL=20241231T235959Z"},
        {"Exdate", "20240708,20240715"},
        {"RecurrenceEnd", "2024-12-31"},
        {"StartTime", "2024-07-01 16:00:00"}, // the machine's zone, not the event's
        {"EndTime", "2024-07-01 17:00:00"},
        {"StartTimeUTC", "2024-07-01 14:00:00"},
        {"EndTimeUTC", "2024-07-01 15:00:00"},
        {"TimeZone", "America/New_York"},
        {"TimeZoneInfo", "-300\t60"},
    };
    EXPECT_EQ(recordOf(event), expected);
}

TEST(KestruneMapping, RecordZoneOfATimedEvent) {
    // An empty or unknown zone name is replaced by the machine's zone, so the service doesn't get
    // a name that can't be resolved. The second number depends on the date of the start: New York
    // gives 0 in January, Berlin gives 60 in July. Kolkata checks an offset that isn't a whole
    // number of hours: 5 h 30 min is 330.
    const struct {
        const char* eventTZ;
        Instant start;
        const char* zone;
        const char* info;
    } cases[] = {
        {"America/New_York", utc(2024, 1, 10, 14), "America/New_York", "-300\t0"},
        {"", utc(2024, 7, 1, 14), "Europe/Berlin", "60\t60"},
        {"Not/AZone", utc(2024, 1, 10, 14), "Europe/Berlin", "60\t0"},
        {"Asia/Kolkata", utc(2024, 7, 1, 14), "Asia/Kolkata", "330\t0"},
        {"UTC", utc(2024, 7, 1, 14), "UTC", "0\t0"},
    };
    for (const auto& c : cases) {
        CalendarEvent event = kestruneMappingTimedEvent();
        event.eventTZ = c.eventTZ;
        // Start and end move together, so the January cases don't turn into events that last for
        // months.
        event.start = event.end = c.start;
        const Json record = recordOf(event);
        EXPECT_EQ(record["TimeZone"], c.zone) << c.eventTZ;
        EXPECT_EQ(record["TimeZoneInfo"], c.info) << c.eventTZ;
    }
}

TEST(KestruneMapping, RecordOfAnAllDayEvent) {
    CalendarEvent event;
    event.allDay = true;
    event.start = utc(2024, 5, 1, 12);
    event.end = utc(2024, 5, 3, 12);
    event.eventTZ = "America/New_York";
    const Json record = recordOf(event);
    EXPECT_EQ(record["Allday"], "1");
    // The local texts of an all-day event are midnight of its days, not noon UTC converted to the
    // machine's zone, which would read 14:00 in Berlin. The UTC texts keep the noon.
    EXPECT_EQ(record["StartTime"], "2024-05-01 00:00:00");
    EXPECT_EQ(record["EndTime"], "2024-05-03 00:00:00");
    EXPECT_EQ(record["StartTimeUTC"], "2024-05-01 12:00:00");
    EXPECT_EQ(record["EndTimeUTC"], "2024-05-03 12:00:00");
    // The zone is sent empty even though the event names New York, so that an all-day event
    // doesn't get tied to a zone.
    EXPECT_EQ(record["TimeZone"], "");
    EXPECT_FALSE(record.contains("TimeZoneInfo"));
}

TEST(KestruneMapping, RecordCategoryColoursOnlyWhenEveryCategoryHasOne) {
    // The lookup is keyed by the lower-case name, so "HOME" finds "Home". The stored "FF8000" is
    // turned back to blue, green, red order and goes out as "3:0080FF".
    const KestruneColorLookup lookup =
        kestruneMapping::colorLookup({Category{1, "Work", "FF8000", 3}, Category{2, "Home", "0000FF", 7}});
    // Colours are matched to names by position, so one missing colour would shift those after it
    // onto the wrong names. In the third case "Home" is unknown and the whole member is dropped,
    // even though "Work" has a colour.
    const struct {
        std::vector<std::string> categories;
        KestruneColorLookup lookup;
        std::optional<std::string> colors;
    } cases[] = {
        {{"Work", "Home"}, lookup, "3:0080FF\t7:FF0000"},
        {{"work", "HOME"}, lookup, "3:0080FF\t7:FF0000"},
        {{"Work", "Home"}, {{"work", {3, "FF8000"}}}, std::nullopt},
        {{}, lookup, std::nullopt},
    };
    for (const auto& c : cases) {
        CalendarEvent event = kestruneMappingTimedEvent();
        event.categories = c.categories;
        const Json record = recordOf(event, c.lookup);
        // record is const, and reading a missing key of a const Json with [] is undefined, so
        // contains has to be asked first.
        EXPECT_EQ(record.contains("CategoryColors") ? std::optional<std::string>(record["CategoryColors"])
                                                    : std::nullopt,
                  c.colors);
    }
}

TEST(KestruneMapping, RecordTextsAreCleanedAndCut) {
    CalendarEvent event = kestruneMappingTimedEvent();
    // 300 characters is well over the limit of 255; the 256 of the location below is the smallest
    // length that has to be cut.
    event.subject = std::string(300, 's');
    event.location = std::string(256, 'l');
    event.note = "a\r\nb";
    // The control character is removed from inside the name, and the rest of the name is kept.
    // Left in, it would become part of the category's name at the service.
    event.categories = {"Work\x01", "Home"};
    event.contacts = "Ann\tBob";
    event.customDates = {"20240801", "20240901"};
    const Json record = recordOf(event, {}, "P-1");
    EXPECT_EQ(record["Subject"], std::string(255, 's'));
    EXPECT_EQ(record["Location"], std::string(255, 'l'));
    EXPECT_EQ(record["Note"], "a\nb");
    EXPECT_EQ(record["Category"], "Work\tHome");
    EXPECT_EQ(record["Contacts"], "Ann\tBob");
    EXPECT_EQ(record["RDate"], "20240801,20240901");
    EXPECT_EQ(record["ParentId"], "P-1");

    // These members are left out when there is nothing to send, unlike Location, Note and
    // Category, which go out as empty texts. The record holds neither Id nor TempId.
    const Json bare = recordOf(kestruneMappingTimedEvent());
    for (const char* absent : {"RDate", "Contacts", "CategoryColors", "ParentId", "Id", "TempId"}) {
        EXPECT_FALSE(bare.contains(absent)) << absent;
    }
}

} // namespace
} // namespace harbinet
