// The store's small tables: category colours and case-insensitive names, sources with their
// sync state, calendar lists that keep the user's inclusion, and alarm states per occurrence.
#include "Store/CalendarStore.h"
#include "Support/StoreFileTest.h"
#include "Util/ColorHex.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

Instant sourcesAt(std::int64_t ms) {
    return instantFromMillis(ms);
}

class SmallTablesTest : public test::StoreFileTest {
protected:
    // Ids are returned in the order sources() gives them, so a comparison checks the sort order as
    // well as the content.
    std::vector<std::string> sourceIds() {
        std::vector<std::string> ids;
        for (const auto& s : store.sources()) {
            ids.push_back(s.id);
        }
        return ids;
    }
};

TEST_F(SmallTablesTest, EnsureCategoriesTakesTheNextPaletteColour) {
    struct Case {
        std::string name;
        std::vector<std::string> stored;
        std::vector<std::string> given;
        // name, colour, index of every row afterwards, ordered by name
        Rows expected;
    };
    // These names fill every palette slot, 0 to 24, so the next new name has to wrap to slot 0.
    std::vector<std::string> twentyFive;
    for (int i = 0; i < 25; ++i) {
        // Zero padding makes each name exactly three characters, "c07" or "c24", which is what the
        // LIKE pattern below relies on to hide them.
        twentyFive.push_back("c" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    }
    // In the first case Home and Work hold slots 0 and 1. "work" matches Work, "" is skipped, and
    // Travel takes slot 2, the count of rows already there.
    const Case cases[] = {
        {"existing names in another case are not added again",
         {"Home", "Work"},
         {"work", "Travel", ""},
         {{"Home", "E7A1A2", "0"}, {"Travel", "F7DD8F", "2"}, {"Work", "F9BA89", "1"}}},
        {"the palette wraps after 25", twentyFive, {"next"}, {{"next", "E7A1A2", "0"}}},
        {"two new names differing in case are both added",
         {},
         {"Sport", "sport", "Sport"},
         {{"Sport", std::nullopt, std::nullopt}, {"sport", std::nullopt, std::nullopt}}},
        {"names are not trimmed", {"Gym"}, {" Gym"}, {{" Gym", "F9BA89", "1"}, {"Gym", "E7A1A2", "0"}}},
        {"upper-case names match stored lower-case ones", {"home"}, {"HOME"}, {{"home", "E7A1A2", "0"}}},
        {"non-ASCII letters compare without case",
         {"ärzte"},
         {"ÄRZTE", "été"},
         {{"ärzte", "E7A1A2", "0"}, {"été", "F9BA89", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot depends on the rows already present, so each case starts from an empty table.
        raw.exec("DELETE FROM categories");
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            // Slots follow the order of the stored list, not the names: "Home" gets 0 and "Work"
            // gets 1.
            store.upsertCategory(c.stored[i], std::string(colorHex::palette[i % 25]),
                                 static_cast<int>(i % 25));
        }
        store.ensureCategories(c.given);
        // The pattern hides three-character names starting with c, so the wrap case shows only
        // "next"; no other case uses such a name.
        auto rows = raw.rows("SELECT name, color, colorIndex FROM categories WHERE name NOT LIKE 'c__' "
                             "ORDER BY name");
        // "Sport" is given twice and "sport" once, yet two rows are expected: an exact repeat is
        // dropped, while spellings that differ in case within one call both stay. The null columns
        // in the case are placeholders and are not compared.
        if (c.name.starts_with("two new names")) {
            // Which of the two takes which slot is not fixed; together they take slots 0 and 1.
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[0][0], "Sport");
            EXPECT_EQ(rows[1][0], "sport");
            // Sorting the two indexes makes the check independent of which name came first.
            std::vector<std::string> slots{*rows[0][2], *rows[1][2]};
            std::sort(slots.begin(), slots.end());
            EXPECT_EQ(slots, (std::vector<std::string>{"0", "1"}));
            for (auto& row : rows) {
                // Whatever the order, the colour has to belong to the slot: 0 goes with E7A1A2 and
                // 1 with F9BA89.
                EXPECT_EQ(row[1], *row[2] == "0" ? "E7A1A2" : "F9BA89");
            }
        } else {
            EXPECT_EQ(rows, c.expected);
        }
    }
}

TEST_F(SmallTablesTest, CategoriesReadInNameOrderWithTheDefaultColour) {
    store.upsertCategory("beta", "112233", 4);
    store.upsertCategory("Alpha", "445566", 1);
    store.upsertCategory("beta", "778899", 5); // the upsert replaces colour and index
    // Direct SQL plants a row without colour or index and one with unreadable colour text, to test
    // what reading makes of them.
    raw.exec("INSERT INTO categories (name, color, colorIndex) VALUES ('gamma', NULL, NULL)");
    raw.exec("INSERT INTO categories (name, color, colorIndex) VALUES ('delta', 'not a colour', 2)");

    const auto categories = store.categories();
    std::vector<std::string> names;
    for (const auto& c : categories) {
        names.push_back(c.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "delta", "gamma"}));
    // Positions follow the name order just checked: 1 is beta, 2 is delta and 3 is gamma.
    EXPECT_EQ(categories[1].color, "778899");
    EXPECT_EQ(categories[1].colorIndex, 5);
    EXPECT_EQ(categories[3].color, "4A90D9");
    EXPECT_EQ(categories[3].colorIndex, 0);
    // A stored colour that is not a colour still draws in the default blue, not transparent.
    EXPECT_EQ(categories[2].color, "not a colour");
    // The stored text is handed out unchanged; only argb() falls back, to 4A90D9 with full alpha
    // in front.
    EXPECT_EQ(categories[2].argb(), 0xFF4A90D9u);

    // Unlike ensureCategories, which matches names without case, deletion leaves "beta" alone when
    // asked for "BETA".
    store.deleteCategory("BETA");
    EXPECT_EQ(store.categories().size(), 4u) << "delete matches the exact name";
    store.deleteCategory("beta");
    EXPECT_EQ(store.categories().size(), 3u);
}

TEST_F(SmallTablesTest, SourcesRoundTripAndUpsert) {
    // The missing display name is filled from the kind. The quotes and newline in the sync state
    // test the escaping of its JSON text, and the 123 at the end of the time shows that
    // milliseconds survive.
    Source google("g1", SourceKind::google, std::nullopt, "ann@example.com", true, 30,
                  {{"syncToken", "abc"}, {"quote", "say \"hi\"\n"}}, sourcesAt(1'700'000'000'123), "Offline");
    store.saveSource(google);
    EXPECT_EQ(store.source("g1"), google);
    EXPECT_EQ(google.displayName, "Google Calendar");

    // Saving again replaces every column, clearing what the new value leaves out.
    Source changed("g1", SourceKind::google, "Work", "", false, 5);
    store.saveSource(changed);
    EXPECT_EQ(store.source("g1"), changed);
    EXPECT_EQ(raw.rows("SELECT syncState, lastSyncUTC, lastError FROM source WHERE id = 'g1'"),
              (Rows{{"{}", std::nullopt, std::nullopt}}));
    // The two rows are g1 and the built-in "local" source, which is there before the test saves
    // anything. A second insert of g1 would make three.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM source"), 2);
}

// The source with id "local" leads whatever its name; the rest sort by display name in byte order:
// "AAA…", "Mine", "Zed", "aaa". "second-local" has the local kind too but gets no priority, so the
// rule goes by id.
TEST_F(SmallTablesTest, SourcesOrderLocalFirstAndSkipUnknownKinds) {
    store.saveSource(Source("z", SourceKind::zoho, "AAA first by name", "", true, 15));
    store.saveSource(Source("second-local", SourceKind::local, "Mine", "", true, 0));
    store.saveSource(Source("h", SourceKind::hubspot, "Zed", "", true, 15));
    store.saveSource(Source("lower", SourceKind::monday, "aaa", "", true, 15)); // byte order: after "Z"
    // Kinds are matched with case, so 'Google' is unknown although 'google' is valid. Such a row
    // is left out of both the list and the single lookup.
    raw.exec("INSERT INTO source (id, kind, displayName) VALUES ('x', 'Google', 'Bad kind')");
    EXPECT_EQ(sourceIds(), (std::vector<std::string>{"local", "z", "second-local", "h", "lower"}));
    EXPECT_EQ(store.source("x"), std::nullopt);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM source WHERE id = 'x'"), 1) << "the row itself stays";
}

TEST_F(SmallTablesTest, SourceColumnsWrittenByOthersReadWithDefaults) {
    struct Case {
        std::string columns;
        // Holds an SQL literal that is spliced into the UPDATE as it stands, so strings carry
        // their own quotes and NULL has none.
        std::string values;
        std::function<void(const Source&)> check;
    };
    // A null display name takes the kind's name, but an empty one is kept. The sync state is all
    // or nothing: the number in "b" empties the map although "a" is a valid string, and so does an
    // array or 100,001 nested brackets, which must not exhaust the stack. Any non-zero enabled
    // value is true, null is false. A last sync of 0 is a real time, the epoch, not a missing one.
    const Case cases[] = {
        {"syncIntervalMin", "NULL", [](const Source& s) { EXPECT_EQ(s.syncIntervalMin, 15); }},
        {"displayName", "NULL",
         [](const Source& s) { EXPECT_EQ(s.displayName, "Microsoft 365 / Outlook.com"); }},
        {"displayName", "''", [](const Source& s) { EXPECT_EQ(s.displayName, ""); }},
        {"syncState", "'not json'", [](const Source& s) { EXPECT_TRUE(s.syncState.empty()); }},
        {"syncState", "'[\"a\"]'", [](const Source& s) { EXPECT_TRUE(s.syncState.empty()); }},
        {"syncState", "'{\"a\": \"1\", \"b\": 2}'",
         [](const Source& s) { EXPECT_TRUE(s.syncState.empty()); }},
        {"syncState", "'[" + std::string(100'000, '[') + std::string(100'000, ']') + "]'",
         [](const Source& s) { EXPECT_TRUE(s.syncState.empty()); }},
        {"syncState", "'{\"a\": \"1\"}'",
         [](const Source& s) {
             EXPECT_EQ(s.syncState, (std::map<std::string, std::string>{{"a", "1"}}));
         }},
        {"enabled", "NULL", [](const Source& s) { EXPECT_FALSE(s.enabled); }},
        {"enabled", "7", [](const Source& s) { EXPECT_TRUE(s.enabled); }},
        {"lastSyncUTC", "0", [](const Source& s) { EXPECT_EQ(s.lastSync, sourcesAt(0)); }},
        {"account", "NULL", [](const Source& s) { EXPECT_EQ(s.account, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns + " = " + c.values);
        // Each case starts from a fresh, complete row and changes one column. The interval of 10
        // differs from the default of 15, so reading 15 can only come from the null.
        raw.exec("DELETE FROM source WHERE id = 'm'");
        raw.exec("INSERT INTO source (id, kind, enabled, syncIntervalMin, displayName, account, syncState) "
                 "VALUES ('m', 'microsoft', 1, 10, 'M', 'a', '{}')");
        raw.exec("UPDATE source SET " + c.columns + " = " + c.values + " WHERE id = 'm'");
        const auto source = store.source("m");
        // An odd column value must not make the whole source disappear; this also guards the
        // dereference below.
        ASSERT_TRUE(source);
        c.check(*source);
    }
}

TEST_F(SmallTablesTest, DeleteSourceTakesItsEventsAndCalendarsButKeepsLocal) {
    store.saveSource(Source("g1", SourceKind::google, std::nullopt, "", true, 15));
    store.setCalendars({{"g1|a", "g1", "a", "A", std::nullopt, true, false}}, "g1");
    // One live and one soft-deleted event belong to g1, and one event is local. Deleting g1 has to
    // remove both of its rows, including the one already marked deleted.
    for (const auto& [source, deleted] : {std::pair{"g1", false}, {"g1", true}, {"local", false}}) {
        CalendarEvent e("e", sourcesAt(0), sourcesAt(0), false);
        e.sourceId = source;
        e.deleted = deleted;
        store.save(e);
    }
    store.setAlarmState(1, sourcesAt(0), sourcesAt(0), AlarmRecord::State::dismissed, std::nullopt);

    // Asking to delete the built-in source does nothing and raises no error; both sources are
    // still listed.
    store.deleteSource("local");
    EXPECT_EQ(sourceIds(), (std::vector<std::string>{"local", "g1"}));

    store.deleteSource("g1");
    EXPECT_EQ(sourceIds(), std::vector<std::string>{"local"});
    EXPECT_EQ(raw.rows("SELECT sourceId FROM calendar"), (Rows{{"local"}}));
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM source_calendar"), 0);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM alarms"), 1) << "alarm states are left for the next rebuild";
}

TEST_F(SmallTablesTest, SetCalendarsKeepsTheUsersInclusion) {
    // The source id is deliberately different from the one passed to setCalendars, to show which
    // of the two is stored. Only remote "b" is read-only.
    const auto calendar = [](const std::string& remote, const std::string& name, bool included) {
        return SourceCalendar{"g1|" + remote, "wrong source", remote,       name,
                              0x80FF0000u,    included,       remote == "b"};
    };
    store.setCalendars({calendar("a", "Alpha", true)}, "g1");
    // This is the user's choice that the next setCalendars call must respect, although that call
    // offers "a" with included set to true.
    store.setCalendarIncluded("g1|a", false);

    store.setCalendars(
        {calendar("a", "Alpha renamed", true), calendar("b", "beta", true), calendar("c", "Gamma", false)},
        "g1");
    // The list comes back by name: Alpha renamed, beta, Gamma. "a" keeps its exclusion but takes
    // the new name, so only the inclusion flag is carried over from the old row.
    const auto stored = store.calendars("g1");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], (SourceCalendar{"g1|a", "g1", "a", "Alpha renamed", 0x80FF0000u, false, false}))
        << "an excluded calendar stays excluded; the source id argument is written";
    EXPECT_EQ(stored[1], (SourceCalendar{"g1|b", "g1", "b", "beta", 0x80FF0000u, true, true}));
    EXPECT_FALSE(stored[2].included) << "a new calendar takes the given flag";
    // The colour is stored as an unsigned number: 0x80FF0000 is 2164195328, where a signed 32-bit
    // value would have been negative.
    EXPECT_EQ(raw.text("SELECT colorInt FROM source_calendar WHERE id = 'g1|a'"), "2164195328");

    // A repeated id rolls the whole replacement back.
    EXPECT_THROW(store.setCalendars({calendar("x", "X", true), calendar("x", "X", true)}, "g1"), SQLiteError);
    // The earlier three calendars must still be there, so removing old rows and inserting new ones
    // has to happen in one transaction.
    EXPECT_EQ(store.calendars("g1").size(), 3u);

    // An empty list is a valid replacement and removes all calendars of the source.
    store.setCalendars({}, "g1");
    EXPECT_TRUE(store.calendars("g1").empty());
}

TEST_F(SmallTablesTest, CalendarColumnsWrittenByOthersReadWithDefaults) {
    raw.exec("INSERT INTO source_calendar (id, sourceId, remoteId, name, colorInt, included, readOnly) "
             "VALUES ('s|r', 's', NULL, NULL, NULL, NULL, NULL)");
    // Null texts read as empty and null flags as false, but a null colour stays absent, so no
    // colour can be told from black or transparent.
    EXPECT_EQ(store.calendars("s"),
              (std::vector<SourceCalendar>{{"s|r", "s", "", "", std::nullopt, false, false}}));
}

TEST_F(SmallTablesTest, AlarmStatesOnePerOccurrence) {
    EXPECT_EQ(store.alarmState(7, sourcesAt(1000)), std::nullopt);
    // The arguments run event, occurrence start, fire time, state, snooze end. AlarmRecord puts
    // the fire time before the occurrence start, so 400 and 1000 change places in the comparison
    // below.
    store.setAlarmState(7, sourcesAt(1000), sourcesAt(400), AlarmRecord::State::snoozed, sourcesAt(900));
    const auto first = store.alarmState(7, sourcesAt(1000));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (AlarmRecord{first->id, 7, sourcesAt(400), sourcesAt(1000), AlarmRecord::State::snoozed,
                                   sourcesAt(900)}));

    store.setAlarmState(7, sourcesAt(1000), sourcesAt(500), AlarmRecord::State::dismissed, std::nullopt);
    // The id is still first->id: a second call for the same event and occurrence updates the row
    // in place. Passing no snooze end clears the 900 stored before.
    EXPECT_EQ(store.alarmState(7, sourcesAt(1000)),
              (AlarmRecord{first->id, 7, sourcesAt(500), sourcesAt(1000), AlarmRecord::State::dismissed,
                           std::nullopt}));
    EXPECT_EQ(raw.rows("SELECT eventId, instanceUTC, fireUTC, state, snoozeUntilUTC FROM alarms"),
              (Rows{{"7", "1000", "500", "2", std::nullopt}}));

    // The same event with another occurrence start gets its own row, because event and start
    // together form the key.
    store.setAlarmState(7, sourcesAt(2000), sourcesAt(1500), AlarmRecord::State::pending, std::nullopt);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM alarms"), 2);

    // The state column holds numbers. Unknown ones such as 7 or -1, and null, read as pending
    // instead of failing; the last pair shows that a known number is still honoured.
    for (const auto& [stored, state] : {std::pair{"7", AlarmRecord::State::pending},
                                        {"-1", AlarmRecord::State::pending},
                                        {"NULL", AlarmRecord::State::pending},
                                        {"1", AlarmRecord::State::snoozed}}) {
        raw.exec(std::string("UPDATE alarms SET state = ") + stored + " WHERE instanceUTC = 2000");
        EXPECT_EQ(store.alarmState(7, sourcesAt(2000))->state, state) << stored;
    }
}

TEST_F(SmallTablesTest, AlarmStatesOfManyOccurrencesInOneTransaction) {
    // Event 1 has a row before the batch, so the same call has to update one row and insert two.
    // Its fire time moving from 400 to 500 proves the update.
    store.setAlarmState(1, sourcesAt(1000), sourcesAt(400), AlarmRecord::State::pending, std::nullopt);
    std::vector<AlarmRecord> records;
    for (std::int64_t event = 1; event <= 3; ++event) {
        records.push_back({.eventId = event,
                           .fire = sourcesAt(500),
                           .instanceStart = sourcesAt(1000),
                           .state = AlarmRecord::State::snoozed,
                           .snoozeUntil = sourcesAt(900)});
    }
    store.setAlarmStates(records);
    EXPECT_EQ(
        raw.rows("SELECT eventId, instanceUTC, fireUTC, state, snoozeUntilUTC FROM alarms ORDER BY eventId"),
        (Rows{{"1", "1000", "500", "1", "900"},
              {"2", "1000", "500", "1", "900"},
              {"3", "1000", "500", "1", "900"}}));

    // One refused row leaves every other one as it was.
    raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON alarms WHEN NEW.eventId = 99 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The valid changes come first in the list and the refused record last, so they may already be
    // written when the error comes and must then be undone.
    for (AlarmRecord& record : records) {
        record.state = AlarmRecord::State::dismissed;
        record.snoozeUntil.reset();
    }
    records.push_back({.eventId = 99,
                       .instanceStart = sourcesAt(1000),
                       .state = AlarmRecord::State::dismissed,
                       .snoozeUntil = std::nullopt});
    EXPECT_THROW(store.setAlarmStates(records), SQLiteError);
    // State 1 is snoozed, the value from the first batch; had the dismissals been kept, the count
    // would be 0.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM alarms WHERE state = 1"), 3);
    EXPECT_NO_THROW(store.setAlarmStates({}));
}

TEST_F(SmallTablesTest, ReadsOnAMissingTableAreEmpty) {
    // With the tables gone every statement on them fails, which separates the two policies: the
    // reads below answer empty, while the writes at the end throw so that lost data does not go
    // unnoticed.
    raw.exec("DROP TABLE source; DROP TABLE categories; DROP TABLE source_calendar; DROP TABLE alarms;");
    EXPECT_TRUE(store.sources().empty());
    EXPECT_EQ(store.source("local"), std::nullopt);
    EXPECT_TRUE(store.categories().empty());
    EXPECT_TRUE(store.calendars("local").empty());
    EXPECT_EQ(store.alarmState(1, sourcesAt(0)), std::nullopt);
    EXPECT_THROW(store.saveSource(Source("a", SourceKind::google, std::nullopt, "", true, 15)), SQLiteError);
    EXPECT_THROW(store.ensureCategories({"x"}), SQLiteError);
}

} // namespace
} // namespace harbinet
