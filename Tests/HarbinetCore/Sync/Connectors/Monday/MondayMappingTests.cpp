// monday.com columns, date values and items to events and back, in a user zone five hours
// behind UTC so local and UTC days differ.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Monday/MondayMapping.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Column = MondayColumns::Column;

using test::utc;

const Calendar& mondayMappingUser() {
    static const Calendar zone = *Calendar::named("Etc/GMT+5"); // UTC-5 (POSIX signs are inverted)
    return zone;
}

const Instant mondayMappingNow = utc(2025, 3, 10, 12);

// A board with every recognised column.
const MondayColumns fullBoard{Column{"d1", "date"},     Column{"d2", "date"}, Column{"st", "status"},
                              Column{"c", "long_text"}, Column{"l", "text"},  Column{"t", "dropdown"}};

std::string dateCell(const char* date, const char* time = nullptr) {
    Json value{{"date", date}, {"changed_at", "2024-04-01T10:00:00.000Z"}};
    if (time != nullptr) {
        value["time"] = time;
    }
    return value.dump();
}

// An item of `fullBoard` with the given cells (column id → {value, text}).
Json mondayItem(const Json& cells, Json id = "101") {
    Json item{{"name", "Planning"}, {"updated_at", "2025-03-01T08:00:00Z"}, {"column_values", Json::array()}};
    if (!id.is_null()) {
        item["id"] = id;
    }
    for (const auto& [column, cell] : cells.items()) {
        item["column_values"].push_back({{"id", column}, {"value", cell[0]}, {"text", cell[1]}});
    }
    return item;
}

// ---- Columns -------------------------------------------------------------------------------

TEST(MondayColumnsTest, RecognisesTheSixTitlesInAnyCaseAndTheLastOfEachWins) {
    const Json list = Json::parse(R"([
        {"id": "a", "title": "Start Time", "type": "date"},
        {"id": "b", "title": "END TIME", "type": "date"},
        {"id": "c", "title": "Status", "type": "status"},
        {"id": "d", "title": "status", "type": "color"},
        {"id": 42, "title": "comments", "type": "long_text"},
        {"id": "f", "title": "Location"},
        {"title": "Type", "type": "dropdown"},
        {"id": "x", "title": " Start Time", "type": "date"},
        {"id": "y", "title": "Start", "type": "date"},
        {"id": "z", "title": "Start Date", "type": "date"},
        "not a column"
    ])");
    const MondayColumns expected{Column{"a", "date"},       Column{"b", "date"}, Column{"d", "color"},
                                 Column{"42", "long_text"}, Column{"f", ""},     Column{"", "dropdown"}};
    EXPECT_EQ(mondayMapping::columns(list), expected);
    EXPECT_EQ(mondayMapping::columns(Json::array()), MondayColumns{});
    EXPECT_EQ(mondayMapping::columns(Json::object()), MondayColumns{});
}

TEST(MondayColumnsTest, ABoardQualifiesOnlyWithAStartTimeColumnOfTypeDate) {
    const std::pair<const char*, bool> cases[] = {
        {R"([{"title": "Start Time", "type": "date"}])", true},
        {R"([{"title": "sTaRt tImE", "type": "date"}, {"title": "Name", "type": "name"}])", true},
        {R"([{"title": "Start Time", "type": "Date"}])", false},
        {R"([{"title": "Start Time", "type": "timeline"}])", false},
        {R"([{"title": "Start Time"}, {"title": "Due", "type": "date"}])", false},
        {R"([{"title": "Start Time ", "type": "date"}])", false},
        {R"([])", false},
    };
    for (const auto& [columns, qualifies] : cases) {
        EXPECT_EQ(mondayMapping::hasStartDateColumn(Json::parse(columns)), qualifies) << columns;
    }
}

// ---- Date values ---------------------------------------------------------------------------

TEST(MondayDateTest, ReadsWholeDaysAtNoonUTCAndTimesInUTC) {
    using Read = std::optional<std::pair<Instant, bool>>;
    const std::pair<std::string, Read> cases[] = {
        {dateCell("2024-05-01"), Read{{utc(2024, 5, 1, 12), true}}},
        {dateCell("2024-05-01", "07:30:15"), Read{{utc(2024, 5, 1, 7, 30), false}}}, // seconds ignored
        {dateCell("2024-05-01", ""), Read{{utc(2024, 5, 1, 12), true}}},
        {R"({"date": "2024-05-01", "time": null})", Read{{utc(2024, 5, 1, 12), true}}},
        {dateCell("2024-05-01", "7"), Read{{utc(2024, 5, 1, 7), false}}},
        {dateCell("2024-05-01", "::9::5"), Read{{utc(2024, 5, 1, 9, 5), false}}},
        {dateCell("2024-05-01", "23:59"), Read{{utc(2024, 5, 1, 23, 59), false}}},
        {dateCell("2024-05-01", "24:00"), std::nullopt},
        {dateCell("2024-5-1"), std::nullopt}, // no leading zeros: no day
        {dateCell(""), std::nullopt},
        {R"({"date": 20240501})", std::nullopt},
        {R"({"time": "10:00"})", std::nullopt},
        {R"(["2024-05-01"])", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(mondayMapping::dateValue(value), expected) << value;
    }
}

TEST(MondayDateTest, WritesWholeDaysWithoutATimeAndTimesInUTC) {
    const std::tuple<Instant, bool, Json> cases[] = {
        {utc(2025, 3, 4, 12), true, {{"date", "2025-03-04"}}},
        // 23:30 on 4 March in a zone five hours behind UTC.
        {utc(2025, 3, 5, 4, 30), false, {{"date", "2025-03-05"}, {"time", "04:30:00"}}},
        {utc(2025, 3, 5, 4, 30, 15) + 999ms, false, {{"date", "2025-03-05"}, {"time", "04:30:15"}}},
        {utc(999, 1, 2, 12), true, {{"date", "0999-01-02"}}},
    };
    for (const auto& [t, allDay, expected] : cases) {
        EXPECT_EQ(mondayMapping::dateJSON(t, allDay), expected) << expected.dump();
        // What is written reads back as the same day or minute.
        const auto read = mondayMapping::dateValue(mondayMapping::dateJSON(t, allDay).dump());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->second, allDay);
        EXPECT_EQ(read->first,
                  allDay ? DayKey::utc(t).noonUTC() : std::chrono::floor<std::chrono::minutes>(t));
    }
}

// ---- Items to events -----------------------------------------------------------------------

TEST(MondayItemTest, MapsEveryFieldOfAFullItem) {
    const Json full = mondayItem({{"d1", {dateCell("2025-03-04", "14:00:00"), ""}},
                                  {"d2", {dateCell("2025-03-04", "15:30:00"), ""}},
                                  {"st", {"{\"index\":1}", "Done"}},
                                  {"c", {"{}", "Agenda first"}},
                                  {"l", {"{}", "Room 4"}},
                                  {"t", {"{}", "Meeting"}}});
    CalendarEvent expected;
    expected.subject = "Planning";
    expected.note = "Agenda first";
    expected.location = "Room 4";
    expected.categories = {"Meeting"};
    expected.start = utc(2025, 3, 4, 14);
    expected.end = utc(2025, 3, 4, 15, 30);
    expected.eventTZ = "Etc/GMT+5";
    expected.completed = true;
    expected.externalId = "101";
    expected.calendarRemoteId = "board-7";
    expected.modifiedPC = mondayMappingNow;
    expected.createDate = mondayMappingNow;
    expected.modifiedHH = utc(2025, 3, 1, 8);
    EXPECT_EQ(mondayMapping::event(full, fullBoard, "board-7", mondayMappingUser(), mondayMappingNow),
              expected);
}

TEST(MondayItemTest, DatesOfWholeDayAndTimedItems) {
    const MondayColumns startOnly{Column{"d1", "date"}, {}, {}, {}, {}, {}};
    const struct {
        const char* name;
        MondayColumns cols;
        std::string start;
        std::string end;
        bool allDay;
        Instant expectedStart;
        Instant expectedEnd;
    } cases[] = {
        {"one day", fullBoard, dateCell("2024-05-01"), "", true, utc(2024, 5, 1, 12), utc(2024, 5, 1, 12)},
        {"three days", fullBoard, dateCell("2024-05-01"), dateCell("2024-05-03"), true, utc(2024, 5, 1, 12),
         utc(2024, 5, 3, 12)},
        {"end before start", fullBoard, dateCell("2024-05-03"), dateCell("2024-05-01"), true,
         utc(2024, 5, 3, 12), utc(2024, 5, 3, 12)},
        {"timed end of a whole day", fullBoard, dateCell("2024-05-01"), dateCell("2024-05-02", "23:00"), true,
         utc(2024, 5, 1, 12), utc(2024, 5, 2, 12)},
        {"timed, no end column", startOnly, dateCell("2024-05-01", "07:30:15"), "", false,
         utc(2024, 5, 1, 7, 30), utc(2024, 5, 1, 8, 30)},
        {"timed, no end value", fullBoard, dateCell("2024-05-01", "07:30"), "", false, utc(2024, 5, 1, 7, 30),
         utc(2024, 5, 1, 8, 30)},
        {"timed, end before start", fullBoard, dateCell("2024-05-01", "07:30"),
         dateCell("2024-05-01", "06:00"), false, utc(2024, 5, 1, 7, 30), utc(2024, 5, 1, 7, 30)},
        {"timed, unreadable end", fullBoard, dateCell("2024-05-01", "07:30"), "{}", false,
         utc(2024, 5, 1, 7, 30), utc(2024, 5, 1, 8, 30)},
    };
    for (const auto& c : cases) {
        Json cells{{"d1", {c.start, ""}}};
        if (!c.end.empty()) {
            cells["d2"] = {c.end, ""};
        }
        const auto event =
            mondayMapping::event(mondayItem(cells), c.cols, "b", mondayMappingUser(), mondayMappingNow);
        ASSERT_TRUE(event) << c.name;
        EXPECT_EQ(event->allDay, c.allDay) << c.name;
        EXPECT_EQ(event->start, c.expectedStart) << c.name;
        EXPECT_EQ(event->end, c.expectedEnd) << c.name;
        EXPECT_EQ(event->eventTZ, c.allDay ? "" : "Etc/GMT+5") << c.name;
    }
}

TEST(MondayItemTest, TextColumnsStatusAndType) {
    const struct {
        Json cells;
        bool completed;
        std::vector<std::string> categories;
    } cases[] = {
        {{{"st", {"{}", "done"}}}, true, {}},   {{{"st", {"{}", "DONE"}}}, true, {}},
        {{{"st", {"{}", "Done!"}}}, false, {}}, {{{"st", {"{}", "Working on it"}}}, false, {}},
        {{{"t", {"{}", ""}}}, false, {}},       {{{"t", {"{}", "Call"}}}, false, {"Call"}},
    };
    for (const auto& c : cases) {
        Json cells = c.cells;
        cells["d1"] = {dateCell("2024-05-01"), ""};
        const auto event =
            mondayMapping::event(mondayItem(cells), fullBoard, "b", mondayMappingUser(), mondayMappingNow);
        ASSERT_TRUE(event) << c.cells.dump();
        EXPECT_EQ(event->completed, c.completed) << c.cells.dump();
        EXPECT_EQ(event->categories, c.categories) << c.cells.dump();
    }
    // Without the columns on the board, the same cells say nothing.
    const MondayColumns startOnly{Column{"d1", "date"}, {}, {}, {}, {}, {}};
    const auto bare = mondayMapping::event(mondayItem({{"d1", {dateCell("2024-05-01"), ""}},
                                                       {"st", {"{}", "Done"}},
                                                       {"c", {"{}", "x"}},
                                                       {"t", {"{}", "T"}}}),
                                           startOnly, "b", mondayMappingUser(), mondayMappingNow);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->completed);
    EXPECT_EQ(bare->note, "");
    EXPECT_TRUE(bare->categories.empty());
}

TEST(MondayItemTest, ItemsThatCannotBeEventsAreSkipped) {
    const Json start{{"d1", {dateCell("2024-05-01"), ""}}};
    const MondayColumns noStart{{}, Column{"d2", "date"}, {}, {}, {}, {}};
    EXPECT_FALSE(mondayMapping::event(mondayItem(start, nullptr), fullBoard, "b", mondayMappingUser(),
                                      mondayMappingNow)); // no id
    EXPECT_FALSE(mondayMapping::event(mondayItem(start, ""), fullBoard, "b", mondayMappingUser(),
                                      mondayMappingNow)); // empty id
    EXPECT_FALSE(
        mondayMapping::event(mondayItem(start), noStart, "b", mondayMappingUser(), mondayMappingNow));
    EXPECT_FALSE(mondayMapping::event(mondayItem({{"d2", {dateCell("2024-05-01"), ""}}}), fullBoard, "b",
                                      mondayMappingUser(), mondayMappingNow));
    EXPECT_FALSE(mondayMapping::event(mondayItem({{"d1", {dateCell("2024-5-01"), ""}}}), fullBoard, "b",
                                      mondayMappingUser(), mondayMappingNow));

    const auto numeric = mondayMapping::event(mondayItem(start, 123456789), fullBoard, "b",
                                              mondayMappingUser(), mondayMappingNow);
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->externalId, "123456789");
    Json unreadableStamp = mondayItem(start);
    unreadableStamp["updated_at"] = "2025-03-01 08:00";
    EXPECT_EQ(mondayMapping::event(unreadableStamp, fullBoard, "b", mondayMappingUser(), mondayMappingNow)
                  ->modifiedHH,
              std::nullopt);
}

// ---- Events to column values ---------------------------------------------------------------

TEST(MondayColumnValuesTest, WritesEachRecognisedColumnByItsType) {
    CalendarEvent oneDay("Trip", utc(2025, 3, 4, 12), utc(2025, 3, 4, 12), true);
    oneDay.note = "Pack";
    oneDay.location = "Oslo";
    oneDay.categories = {"A", "B"};
    oneDay.completed = true;
    CalendarEvent threeDays = oneDay;
    threeDays.end = utc(2025, 3, 6, 12);
    threeDays.completed = false;
    threeDays.categories.clear();
    threeDays.note.clear();
    CalendarEvent timed("Call", utc(2025, 3, 5, 4, 30), utc(2025, 3, 5, 5), false);

    const struct {
        const char* name;
        CalendarEvent event;
        MondayColumns cols;
        Json expected;
    } cases[] = {
        {"no columns", oneDay, MondayColumns{}, Json::object()},
        {"every column",
         oneDay,
         fullBoard,
         {{"d1", {{"date", "2025-03-04"}}},
          {"d2", {{"date", "2025-03-04"}}},
          {"c", {{"text", "Pack"}}},
          {"l", "Oslo"},
          {"st", {{"label", "Done"}}},
          {"t", {{"labels", {"A"}}}}}},
        {"three days, not completed, empty note",
         threeDays,
         fullBoard,
         {{"d1", {{"date", "2025-03-04"}}},
          {"d2", {{"date", "2025-03-06"}}},
          {"c", {{"text", ""}}},
          {"l", "Oslo"}}},
        {"timed",
         timed,
         MondayColumns{Column{"d1", "date"}, Column{"d2", "date"}, {}, {}, {}, {}},
         {{"d1", {{"date", "2025-03-05"}, {"time", "04:30:00"}}},
          {"d2", {{"date", "2025-03-05"}, {"time", "05:00:00"}}}}},
        {"plain-text comments, long-text location, status-typed type",
         oneDay,
         MondayColumns{{}, {}, {}, Column{"c", "text"}, Column{"l", "long_text"}, Column{"t", "status"}},
         {{"c", "Pack"}, {"l", {{"text", "Oslo"}}}, {"t", {{"label", "A"}}}}},
        {"dropdown location gets nothing, text type gets the name",
         oneDay,
         MondayColumns{{}, {}, {}, {}, Column{"l", "dropdown"}, Column{"t", "text"}},
         {{"t", "A"}}},
        {"one column in two roles: the later role wins",
         oneDay,
         MondayColumns{{}, {}, Column{"x", "status"}, {}, {}, Column{"x", "status"}},
         {{"x", {{"label", "A"}}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mondayMapping::columnValues(c.event, c.cols), c.expected) << c.name;
    }
}

} // namespace
} // namespace harbinet
