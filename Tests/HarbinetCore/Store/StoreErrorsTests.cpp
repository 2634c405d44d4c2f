// Storage failures as the user meets them: a file without write permission opens for reading
// and refuses every write with the read-only kind; the words for any failure never hold SQL;
// the kinds follow SQLite's result codes.
#include "Store/CalendarStore.h"
#include "Support/Files.h"
#include "Support/RawSQLite.h"
#include "Support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

// Starts at noon UTC on 21 March 2024 and ends an hour later. The event has no autoid until a
// store saves it; the first test takes the id from what save returns.
CalendarEvent dentist() {
    const Instant start = DayKey::from(2024, 3, 21).noonUTC();
    return CalendarEvent("Dentist", start, start + 1h, false);
}

// The file is first written by a normal store, so it is already at the current version and the
// second open has nothing to migrate. That is why it can succeed without write permission.
TEST(StoreErrors, FileWithoutWritePermissionOpensForReadingOnly) {
    test::TempDir dir;
    const std::string path = dir.file("harbinet.db");
    std::int64_t id = 0;
    {
        // The block closes the store before the mode changes, so the saved event is in the
        // database file when the snapshot is taken.
        CalendarStore store(path);
        id = *store.save(dentist()).autoid;
        EXPECT_FALSE(store.isReadOnly());
    }
    ::chmod(path.c_str(), 0444);
    const std::string before = test::readFile(path);

    CalendarStore store(path);
    EXPECT_TRUE(store.isReadOnly());
    ASSERT_TRUE(store.event(id));
    EXPECT_EQ(store.event(id)->subject, "Dentist");
    try {
        store.save(dentist());
        FAIL() << "a read-only store saved";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::readOnly);
        EXPECT_EQ(plainStoreError(error), "The calendar database is read-only, so changes can't be saved.");
    }
    // Alarm state is written by a different method than events, so it is checked that this path
    // refuses too.
    EXPECT_THROW(store.setAlarmState(id, dentist().start, dentist().start, AlarmRecord::State::dismissed,
                                     std::nullopt),
                 SQLiteError);
    // Compared after both refused writes, so neither may have left a partial change.
    EXPECT_EQ(test::readFile(path), before);
}

// Here reading alone isn't enough: a version-1 file needs scripts 2 and 3, which have to write, so
// the open itself must fail.
TEST(StoreErrors, ReadOnlyFileThatNeedsMigratingIsRefused) {
    test::TempDir dir;
    const std::string path = dir.file("harbinet.db");
    {
        test::RawSQLite raw(path);
        // The other tables are missing on purpose or not needed: a script failing over them would
        // give kind other, so readOnly shows that permission stopped the open.
        raw.exec("CREATE TABLE calendar (autoid INTEGER PRIMARY KEY); PRAGMA user_version = 1");
    }
    ::chmod(path.c_str(), 0444);
    try {
        CalendarStore store(path);
        FAIL() << "an old read-only file opened";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::readOnly);
    }
}

TEST(StoreErrors, WordsForTheUserNeverHoldSQL) {
    test::TempDir dir;
    CalendarStore store(dir.file("harbinet.db"));
    {
        // A second connection drops the table while the store is open, so the store's next write
        // to it fails inside SQLite.
        test::RawSQLite raw(dir.file("harbinet.db"));
        raw.exec("DROP TABLE source");
    }
    try {
        store.saveSource(Source("a", SourceKind::google, std::nullopt, "", true, 15));
        FAIL() << "saved into a missing table";
    } catch (const SQLiteError& error) {
        // The same error carries two texts: message() keeps the statement for the log, while
        // plainStoreError() gives a fixed sentence without it.
        EXPECT_NE(error.message().find("INSERT"), std::string::npos) << "the log keeps the statement";
        EXPECT_EQ(plainStoreError(error),
                  "The calendar database reported an error. The details are in Harbinet's log.");
    }

    // Extended codes keep the primary code in their low byte: SQLITE_IOERR_WRITE is 778, and 778 &
    // 255 is 10, SQLITE_IOERR. The table mixes both forms, so kindOfCode has to handle either.
    const struct {
        int code;
        SQLiteError::Kind kind;
    } codes[] = {
        {SQLITE_READONLY, SQLiteError::Kind::readOnly},
        {SQLITE_READONLY_DBMOVED, SQLiteError::Kind::readOnly},
        {SQLITE_PERM, SQLiteError::Kind::readOnly},
        {SQLITE_FULL, SQLiteError::Kind::diskFull},
        {SQLITE_BUSY, SQLiteError::Kind::busy},
        {SQLITE_LOCKED, SQLiteError::Kind::busy},
        {SQLITE_IOERR_WRITE, SQLiteError::Kind::diskError},
        {SQLITE_CORRUPT, SQLiteError::Kind::damaged},
        {SQLITE_NOTADB, SQLiteError::Kind::damaged},
        {SQLITE_CANTOPEN, SQLiteError::Kind::cannotOpen},
        {SQLITE_ERROR, SQLiteError::Kind::other},
        {SQLITE_CONSTRAINT, SQLiteError::Kind::other},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(SQLiteError::kindOfCode(c.code), c.kind) << c.code;
        const std::string words = SQLiteError::plainText(c.kind);
        EXPECT_FALSE(words.empty());
        // The search is case-sensitive, and "SQL" also catches "SQLite". New wording for a kind
        // has to avoid these words.
        for (const char* internal : {"SQL", "sqlite", "INSERT", "SELECT", "table", "column"}) {
            EXPECT_EQ(words.find(internal), std::string::npos) << words;
        }
    }

    // Built by hand, so no folder is touched. The sentence for the user takes the path and the
    // system's reason from it, but not the first argument.
    const std::filesystem::filesystem_error folder("cannot create the data folder", "/nowhere/Harbinet",
                                                   std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(
        plainStoreError(folder),
        "The folder for the calendar database couldn't be made: /nowhere/Harbinet (Permission denied).");
}

TEST(StoreErrors, NonDatabaseFileIsCalledDamaged) {
    test::TempDir dir;
    const std::string path = dir.file("harbinet.db");
    {
        std::ofstream out(path);
        // The content matters: SQLite takes an empty file for a new database, while 4096 bytes
        // without its header give SQLITE_NOTADB. The block closes the stream, so the bytes are on
        // file before the store opens it.
        out << std::string(4096, 'x');
    }
    try {
        CalendarStore store(path);
        FAIL() << "a text file opened as a database";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::damaged);
    }
}

} // namespace
} // namespace harbinet
