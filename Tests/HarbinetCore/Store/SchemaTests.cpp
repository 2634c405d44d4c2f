// Schema migration: a new file reaches version 3 with the full layout and the local source;
// version-1 and version-2 files run only the missing scripts; a current file is left alone;
// a newer build's file is refused without being written to.
#include "Store/CalendarStore.h"
#include "Store/Schema.h"
#include "Support/Files.h"
#include "Support/RawSQLite.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace harbinet {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// "name type default" for each column of a table, in order.
std::vector<std::string> columnsOf(test::RawSQLite& raw, const std::string& table) {
    std::vector<std::string> columns;
    for (const auto& row :
         raw.rows("SELECT name, type, dflt_value, pk FROM pragma_table_info('" + table + "')")) {
        std::string text = *row[0] + " " + *row[1];
        // dflt_value is NULL for a column with no DEFAULT clause, and otherwise the SQL text of
        // the default. So alarmMins comes out as "alarmMins INTEGER DEFAULT -1", while subject
        // stays "subject TEXT".
        if (row[2]) {
            text += " DEFAULT " + *row[2];
        }
        // pk is 0 outside the primary key and otherwise the column's position in it, starting at
        // 1. It says nothing of AUTOINCREMENT or UNIQUE, which the layout test has to check in
        // other ways.
        if (*row[3] != "0") {
            text += " PK";
        }
        columns.push_back(text);
    }
    return columns;
}

// The layout of the first script, written by hand the way an early build left it.
const char* const version1Layout =
    "CREATE TABLE calendar (autoid INTEGER PRIMARY KEY AUTOINCREMENT, subject TEXT, note TEXT, location "
    "TEXT, "
    "qmxcategory TEXT, multiCategory TEXT, allDay INTEGER DEFAULT 0, startTimestampUTC INTEGER, "
    "endTimestampUTC INTEGER, alarmMins INTEGER DEFAULT -1, rrule TEXT, rruleTZ TEXT, exceptionDates TEXT, "
    "customDates TEXT, parentId INTEGER, originalInstanceDate INTEGER, firstInstanceDate INTEGER, "
    "lastInstanceDate INTEGER, eventTZ TEXT, eventTZInfo TEXT, private INTEGER DEFAULT 0, completed INTEGER "
    "DEFAULT 0, busyStatus INTEGER DEFAULT 2, colorInt INTEGER, activityType TEXT, notify INTEGER DEFAULT 0, "
    "externalId TEXT, sourceId TEXT, calendarRemoteId TEXT, etag TEXT, modifiedPC INTEGER, modifiedHH "
    "INTEGER, "
    "createDate INTEGER, qmxdeleted INTEGER DEFAULT 0);"
    "CREATE TABLE internal_events (id INTEGER PRIMARY KEY, eventId INTEGER, startUTC INTEGER, endUTC "
    "INTEGER, "
    "displayDay INTEGER, isAllDay INTEGER, subject TEXT, colorInt INTEGER, emoji TEXT, multiCategory TEXT, "
    "isHoliday INTEGER DEFAULT 0, isPrivate INTEGER, completed INTEGER);"
    "CREATE TABLE categories (id INTEGER PRIMARY KEY, name TEXT UNIQUE, color TEXT, colorIndex INTEGER);"
    "CREATE TABLE alarms (id INTEGER PRIMARY KEY, eventId INTEGER, fireUTC INTEGER, state INTEGER, "
    "snoozeUntilUTC INTEGER);"
    "CREATE TABLE source (id TEXT PRIMARY KEY, kind TEXT, displayName TEXT, account TEXT, enabled INTEGER, "
    "syncIntervalMin INTEGER, syncState TEXT, lastSyncUTC INTEGER, lastError TEXT);"
    "CREATE TABLE source_calendar (id TEXT PRIMARY KEY, sourceId TEXT, remoteId TEXT, name TEXT, "
    "colorInt INTEGER, included INTEGER DEFAULT 1, readOnly INTEGER DEFAULT 0);";

// Runs only on top of version1Layout, and takes internal_events from 13 columns to 18. ADD COLUMN
// puts each column at the end of its table, and instanceUTC has to exist before the index that
// names it. The local source row is deliberately not part of this text.
const char* const version2Additions =
    "ALTER TABLE calendar ADD COLUMN seriesId TEXT; ALTER TABLE calendar ADD COLUMN dirty INTEGER DEFAULT 0;"
    "ALTER TABLE internal_events ADD COLUMN lastDay INTEGER; ALTER TABLE internal_events ADD COLUMN location "
    "TEXT;"
    "ALTER TABLE internal_events ADD COLUMN sourceId TEXT;"
    "ALTER TABLE internal_events ADD COLUMN hasAlarm INTEGER DEFAULT 0;"
    "ALTER TABLE internal_events ADD COLUMN isRecurring INTEGER DEFAULT 0;"
    "ALTER TABLE alarms ADD COLUMN instanceUTC INTEGER;"
    "CREATE UNIQUE INDEX ix_alarm_inst ON alarms(eventId, instanceUTC);";

// Each test gets a fixture of its own, and so a folder and a database path shared with no other
// test. Nothing exists at the path until a test opens it, either through the store or through a
// raw connection that lays out an older file first.
class SchemaTest : public ::testing::Test {
protected:
    // Must stay above path: members are initialised in order of declaration, and the initialiser
    // of path calls dir.file().
    test::TempDir dir;
    std::string path = dir.file("harbinet.db");
};

// Opening the store is all it takes to build the layout. The store lives in its own block so that
// its connection is closed before the raw one looks, and the checks see what was left in the file.
TEST_F(SchemaTest, NewFileHasTheFullLayout) {
    { CalendarStore store(path); }
    test::RawSQLite raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 3);
    // WAL mode is recorded in the database file itself, so a later connection reports it although
    // the store that chose it is gone.
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");

    // sqlite_sequence is left out because SQLite creates it on its own for AUTOINCREMENT tables;
    // no script names it.
    const Rows tables =
        raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                 "ORDER BY name");
    EXPECT_EQ(
        tables,
        (Rows{
            {"alarms"}, {"calendar"}, {"categories"}, {"internal_events"}, {"source"}, {"source_calendar"}}));

    // The order counts as well as the content, since the vectors are compared element by element.
    // The first 34 columns match the version-1 layout, seriesId and dirty are the version-2
    // additions, and contacts comes last, from script 3. A new column belongs at the end, in a
    // further script.
    EXPECT_EQ(columnsOf(raw, "calendar"), (std::vector<std::string>{"autoid INTEGER PK",
                                                                    "subject TEXT",
                                                                    "note TEXT",
                                                                    "location TEXT",
                                                                    "qmxcategory TEXT",
                                                                    "multiCategory TEXT",
                                                                    "allDay INTEGER DEFAULT 0",
                                                                    "startTimestampUTC INTEGER",
                                                                    "endTimestampUTC INTEGER",
                                                                    "alarmMins INTEGER DEFAULT -1",
                                                                    "rrule TEXT",
                                                                    "rruleTZ TEXT",
                                                                    "exceptionDates TEXT",
                                                                    "customDates TEXT",
                                                                    "parentId INTEGER",
                                                                    "originalInstanceDate INTEGER",
                                                                    "firstInstanceDate INTEGER",
                                                                    "lastInstanceDate INTEGER",
                                                                    "eventTZ TEXT",
                                                                    "eventTZInfo TEXT",
                                                                    "private INTEGER DEFAULT 0",
                                                                    "completed INTEGER DEFAULT 0",
                                                                    "busyStatus INTEGER DEFAULT 2",
                                                                    "colorInt INTEGER",
                                                                    "activityType TEXT",
                                                                    "notify INTEGER DEFAULT 0",
                                                                    "externalId TEXT",
                                                                    "sourceId TEXT",
                                                                    "calendarRemoteId TEXT",
                                                                    "etag TEXT",
                                                                    "modifiedPC INTEGER",
                                                                    "modifiedHH INTEGER",
                                                                    "createDate INTEGER",
                                                                    "qmxdeleted INTEGER DEFAULT 0",
                                                                    "seriesId TEXT",
                                                                    "dirty INTEGER DEFAULT 0",
                                                                    "contacts TEXT"}));
    // AUTOINCREMENT shows only in the stored CREATE statement. It keeps SQLite from giving the
    // autoid of a deleted event to a new one, so losing it would change behaviour while the column
    // list above still matched.
    EXPECT_NE(raw.text("SELECT sql FROM sqlite_master WHERE name = 'calendar'")->find("AUTOINCREMENT"),
              std::string::npos);
    // 13 columns from version 1, five from version 2 and the two of script 3, activityType and
    // contacts, make the 20 that the version-1 migration test counts.
    EXPECT_EQ(columnsOf(raw, "internal_events"), (std::vector<std::string>{"id INTEGER PK",
                                                                           "eventId INTEGER",
                                                                           "startUTC INTEGER",
                                                                           "endUTC INTEGER",
                                                                           "displayDay INTEGER",
                                                                           "isAllDay INTEGER",
                                                                           "subject TEXT",
                                                                           "colorInt INTEGER",
                                                                           "emoji TEXT",
                                                                           "multiCategory TEXT",
                                                                           "isHoliday INTEGER DEFAULT 0",
                                                                           "isPrivate INTEGER",
                                                                           "completed INTEGER",
                                                                           "lastDay INTEGER",
                                                                           "location TEXT",
                                                                           "sourceId TEXT",
                                                                           "hasAlarm INTEGER DEFAULT 0",
                                                                           "isRecurring INTEGER DEFAULT 0",
                                                                           "activityType TEXT",
                                                                           "contacts TEXT"}));
    // The UNIQUE on name doesn't appear in this list; the duplicate insert further down proves it.
    EXPECT_EQ(columnsOf(raw, "categories"),
              (std::vector<std::string>{"id INTEGER PK", "name TEXT", "color TEXT", "colorIndex INTEGER"}));
    // instanceUTC stands last because it was added to an existing table. Together with eventId it
    // forms the unique index checked below, which allows one alarm row for each event and
    // instance.
    EXPECT_EQ(columnsOf(raw, "alarms"),
              (std::vector<std::string>{"id INTEGER PK", "eventId INTEGER", "fireUTC INTEGER",
                                        "state INTEGER", "snoozeUntilUTC INTEGER", "instanceUTC INTEGER"}));
    EXPECT_EQ(columnsOf(raw, "source"),
              (std::vector<std::string>{"id TEXT PK", "kind TEXT", "displayName TEXT", "account TEXT",
                                        "enabled INTEGER", "syncIntervalMin INTEGER", "syncState TEXT",
                                        "lastSyncUTC INTEGER", "lastError TEXT"}));
    EXPECT_EQ(columnsOf(raw, "source_calendar"),
              (std::vector<std::string>{"id TEXT PK", "sourceId TEXT", "remoteId TEXT", "name TEXT",
                                        "colorInt INTEGER", "included INTEGER DEFAULT 1",
                                        "readOnly INTEGER DEFAULT 0"}));

    // Named indexes with their columns and uniqueness; the name of categories is unique.
    EXPECT_EQ(
        raw.rows("SELECT m.name, group_concat(i.name, ','), il.\"unique\" FROM sqlite_master m, "
                 "pragma_index_info(m.name) i, pragma_index_list(m.tbl_name) il WHERE m.type = 'index' AND "
                 "m.name NOT LIKE 'sqlite_%' AND il.name = m.name GROUP BY m.name ORDER BY m.name"),
        (Rows{{"ix_alarm_inst", "eventId,instanceUTC", "1"},
              {"ix_cal_ext", "sourceId,externalId", "0"},
              {"ix_cal_parent", "parentId", "0"},
              {"ix_ie_day", "displayDay", "0"},
              {"ix_ie_last", "lastDay", "0"}}));
    // The index behind a UNIQUE column gets a name starting with sqlite_, which the query above
    // filters out, so uniqueness is shown by breaking it. The second 'A' fails the whole
    // statement, and neither row stays.
    EXPECT_THROW(raw.exec("INSERT INTO categories (name) VALUES ('A'), ('A')"), std::runtime_error);

    // The seeded row, compared in column order and as text: enabled is "1", the sync interval "0"
    // and the sync state an empty JSON object. The two nullopt values are lastSyncUTC and
    // lastError, NULL because nothing has been synced yet.
    EXPECT_EQ(raw.rows("SELECT * FROM source"),
              (Rows{{"local", "local", "On This Computer", "", "1", "0", "{}", std::nullopt, std::nullopt}}));
}

TEST_F(SchemaTest, NewFileAndFolderArePrivate) {
    // Two folder levels, so that the mode of the outer folder is checked as well as that of the
    // one holding the file.
    const auto nested = dir.file("a/b/harbinet.db");
    { CalendarStore store(nested); }
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("a").c_str(), &info), 0);
    // st_mode also carries the file type, so the mask keeps just the nine permission bits. 0700
    // leaves the folder to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(dir.file("a/b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The -wal and -shm files hold or index calendar data too, so they must be as private as the
    // database.
    for (const char* file : {"a/b/harbinet.db", "a/b/harbinet.db-wal", "a/b/harbinet.db-shm"}) {
        // SQLite normally deletes the -wal and -shm files when the last connection closes, so a
        // failed stat is acceptable for those two.
        if (::stat(dir.file(file).c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
        } else {
            // Reached when the file is absent, which is a failure only for the database itself.
            EXPECT_STRNE(file, "a/b/harbinet.db");
        }
    }
}

// The hand-written file stands for one with a user's data in it: the migration has to add what is
// missing around the existing row and leave that row in place.
TEST_F(SchemaTest, Version1FileRunsScriptsTwoAndThree) {
    {
        test::RawSQLite raw(path);
        raw.exec(version1Layout);
        // The version number is set by hand because creating tables doesn't touch it; a file left
        // at 0 would not count as version 1.
        raw.exec(
            "INSERT INTO calendar (subject, sourceId) VALUES ('old', 'local'); PRAGMA user_version = 1;");
    }
    { CalendarStore store(path); }
    test::RawSQLite raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 3);
    // The old row takes the defaults of the columns added later: dirty becomes 0, while seriesId
    // and contacts have no default and read as NULL.
    EXPECT_EQ(raw.rows("SELECT subject, seriesId, dirty, contacts FROM calendar"),
              (Rows{{"old", std::nullopt, "0", std::nullopt}}));
    // version1Layout creates the source table empty, so this row can only have come from the
    // migration.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM source WHERE id = 'local'"), 1);
    // 13 columns in version 1, plus five from script 2 and two from script 3.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM pragma_table_info('internal_events')"), 20);
}

TEST_F(SchemaTest, Version2FileRunsOnlyScriptThree) {
    {
        test::RawSQLite raw(path);
        raw.exec(version1Layout);
        // With these columns already present, running script 2 again would also fail on a
        // duplicate column name, so the open below succeeds only if that script is skipped.
        raw.exec(version2Additions);
        // A version-2 file without the local row shows that script 2 (which seeds it) is not run again.
        raw.exec("PRAGMA user_version = 2;");
    }
    { CalendarStore store(path); }
    test::RawSQLite raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 3);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM source"), 0);
    // contacts is in neither hand-written layout, so finding it shows that script 3 did run.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM pragma_table_info('calendar') WHERE name = 'contacts'"), 1);
}

// A migration is all or nothing: when a script fails partway, the open throws and the file keeps
// both its old version number and its old columns.
TEST_F(SchemaTest, FailedMigrationRollsBackAndKeepsTheVersion) {
    {
        test::RawSQLite raw(path);
        raw.exec(version1Layout);
        raw.exec(version2Additions);
        // Sets up the collision: the file says version 2 but already has the contacts column that
        // script 3 adds.
        raw.exec("ALTER TABLE calendar ADD COLUMN contacts TEXT; PRAGMA user_version = 2;");
    }
    try {
        CalendarStore store(path);
        // FAIL records the failure and leaves the test at once, so the checks below run only after
        // the expected exception.
        FAIL() << "a duplicate column must fail the open";
    } catch (const SQLiteError& e) {
        // The exact text ties the failure to the contacts column; an error from some other step
        // would not pass.
        EXPECT_EQ(e.message(), "duplicate column name: contacts");
    }
    test::RawSQLite raw(path);
    // Still 2, so the file goes on counting as one that lacks script 3. A version raised before
    // the failure would make later opens skip that script for good.
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 2);
    // activityType is the other sort of column script 3 adds, so its absence shows that no part of
    // the script was kept.
    EXPECT_EQ(
        raw.integer("SELECT COUNT(*) FROM pragma_table_info('internal_events') WHERE name = 'activityType'"),
        0);
}

TEST_F(SchemaTest, CurrentVersionIsLeftAlone) {
    {
        test::RawSQLite raw(path);
        // Only the number is set and no table is made. This shows that the version alone decides
        // which scripts run, not a look at the tables.
        raw.exec("PRAGMA user_version = 3");
    }
    { CalendarStore store(path); }
    test::RawSQLite raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 3);
    // sqlite_master lists every table and index, so a count of 0 means that not one was created.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_master"), 0) << "no script ran";
}

// The file of a newer build, or one with a layout this system never wrote, is refused with
// the kind that names why, and not a byte of it changes: not even the journal mode.
TEST_F(SchemaTest, NewerOrNegativeVersionIsRefusedAndNotWritten) {
    // 4 is the first version past the current 3 and 70 lies far beyond it, so the check can't be
    // for the next version alone. A negative number belongs to no build and gets a kind of its
    // own.
    const struct {
        int version;
        SQLiteError::Kind kind;
    } cases[] = {{4, SQLiteError::Kind::newerSchema},
                 {70, SQLiteError::Kind::newerSchema},
                 {-1, SQLiteError::Kind::unknownSchema}};
    for (const auto& c : cases) {
        // A file for each case, such as v4.db or v-1.db, so that no case meets what an earlier one
        // left.
        const auto file = dir.file("v" + std::to_string(c.version) + ".db");
        {
            test::RawSQLite raw(file);
            // A layout this build does not know: a newer build renamed a column.
            raw.exec("CREATE TABLE calendar (autoid INTEGER PRIMARY KEY, title TEXT);"
                     "INSERT INTO calendar (title) VALUES ('kept');"
                     "PRAGMA user_version = " +
                     std::to_string(c.version));
        }
        // Read after the raw connection has closed, so the snapshot holds everything that was
        // written. SQLite keeps the journal mode in the file header, so even a switch to WAL would
        // make the later comparison fail.
        const std::string before = test::readFile(file);
        try {
            CalendarStore store(file);
            // ADD_FAILURE doesn't leave the function as FAIL would, so the remaining versions are
            // still tried.
            ADD_FAILURE() << "version " << c.version << " opened";
        } catch (const SQLiteError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.version;
        }
        EXPECT_EQ(test::readFile(file), before) << "version " << c.version << " was written to";
        // Comparing the database file can't reveal a write-ahead log beside it, so that is ruled
        // out separately.
        EXPECT_FALSE(std::filesystem::exists(file + "-wal")) << c.version;
    }
}

TEST_F(SchemaTest, MigratingTwiceChangesNothing) {
    // Calls the migration directly on one open connection, without a store around it. The first
    // call takes the empty file to version 3, and the second finds nothing left to run.
    SQLiteDB db(path);
    schema::migrate(db);
    EXPECT_NO_THROW(schema::migrate(db));
    // The count would be 2, or the second call would have thrown, if the local source were seeded
    // again.
    EXPECT_EQ(db.query("SELECT COUNT(*) AS n FROM source").front().at("n"), SQLValue(1));
}

} // namespace
} // namespace harbinet
