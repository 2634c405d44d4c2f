// What the user is told about the database: a newer build's file is left untouched and the
// fallback's message says truthfully where changes go and whether the next start sees them; a
// read-only file is named once at start-up and its failed saves are said in words; no alert
// ever shows SQL.
#include "App/Model/DatabaseOpening.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "QtSupport/ModelFixture.h"
#include "Support/Files.h"
#include "Support/RawSQLite.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace harbinet;
using namespace std::chrono_literals;

namespace {

// Noon to 13:00 UTC on 21 March 2024, which is 13:00 to 14:00 in the fixture's Europe/Berlin, so
// the event falls on the same day in both zones. Each call returns a new event, so what one test
// does to it doesn't reach another.
CalendarEvent dentist() {
    const Instant start = DayKey::from(2024, 3, 21).noonUTC();
    return CalendarEvent("Dentist", start, start + 1h, false);
}

// The search is case-sensitive and also finds parts of words: "writable" contains "table" and
// counts, "database" contains none of the entries and doesn't.
bool holdsSQL(const std::string& text) {
    for (const char* internal : {"SQL", "INSERT", "SELECT", "UPDATE", "no such", "column", "table"}) {
        if (text.find(internal) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(DatabaseNotice, NewerBuildsFileIsLeftUntouchedAndTheFallbackSaysWhereChangesGo) {
    test::TempDir dir;
    const std::filesystem::path path = dir.path() / "harbinet.db";
    {
        // The block closes this connection before the file's bytes are read below, so nothing of
        // it is still in flight when the copy is taken.
        test::RawSQLite raw(path.string());
        // The version number is what marks the file as newer; the opening must refuse it on that
        // ground and not try to convert the two-column table.
        raw.exec("CREATE TABLE calendar (autoid INTEGER PRIMARY KEY, title TEXT); PRAGMA user_version = 9");
    }
    const std::string before = test::readFile(path);
    const std::filesystem::path fallbackFolder = dir.path() / "fallback";
    std::filesystem::create_directory(fallbackFolder);

    const auto opened = databaseOpening::open(path, fallbackFolder);
    EXPECT_TRUE(opened.onFallback);
    // Comparing all bytes catches more than changed rows: merely switching the file to write-ahead
    // logging would alter its header and fail here.
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(opened.failure,
              "The calendar database was last used by a newer version of Harbinet. This version "
              "doesn't know its layout, so it left the file unchanged.");

    const auto notice = databaseOpening::noticeFor(opened, path);
    EXPECT_EQ(notice.message, "Harbinet couldn't open its database.");
    const std::string fallback = (fallbackFolder / "harbinet-fallback.db").string();
    // The whole text is compared: the reason from the opening comes first, then the path of the
    // fallback. The promise to open the temporary database again belongs to a fallback folder that
    // is kept; the test with a new temporary folder expects another sentence.
    EXPECT_EQ(
        notice.informative,
        opened.failure + "\n\nUntil it can, Harbinet keeps your changes in a temporary database, " +
            fallback +
            ". They are never copied into your calendar database. Harbinet opens the temporary database "
            "again at its next start if the calendar database still can't be opened; the system deletes "
            "it when you log out.");
    EXPECT_EQ(notice.indicator, "Using a temporary database: changes don't reach your calendar database");
    EXPECT_EQ(notice.informative.find("lost"), std::string::npos);
}

// The check runs after the first paint; a damaged file is found before anything is written
// (the start-up rebuild, a sync's status), the application goes on with the fallback as for a
// file that cannot be opened, the message names the file, and the damaged file's account is
// not synced, so no account reports the damage as its own error.
TEST(DatabaseNotice, DamagedFileIsFoundBeforeAnyWriteAndTheFallbackNamesIt) {
    // The sound pass is the control: the same steps on an undamaged file must stay on that file,
    // so the fallback in the damaged pass comes from the damage and not from the check itself.
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        test::TempDir dir;
        const std::filesystem::path path = dir.path() / "harbinet.db";
        {
            CalendarStore store(path);
            store.save(dentist());
            // Disabled, so the sync of a sound file asks no service.
            store.saveSource(Source("g", SourceKind::google, std::nullopt, "me@example.com", false, 15));
            // The instances are built so that the index damaged below belongs to a table with
            // content. The window is laid around the event's own start, so the event falls inside
            // it.
            CalendarStore::RebuildOptions options;
            options.window = CalendarStore::cacheWindow(dentist().start, Calendar::utc());
            store.rebuildInstances(options);
        }
        if (damaged) {
            // Both values are read through a connection that is closed again before the file is
            // overwritten directly, so SQLite holds no page of it at that moment.
            std::int64_t page = 0;
            std::int64_t pageSize = 0;
            {
                test::RawSQLite raw(path.string());
                // Only an index is hit. The schema and the events stay readable, so the file still
                // opens and the damage shows only when the check looks for it.
                page = raw.integer("SELECT rootpage FROM sqlite_master WHERE name = 'ix_ie_day'");
                pageSize = raw.integer("PRAGMA page_size");
            }
            // Opening with both in and out keeps the existing content; out alone would empty the
            // file.
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            // SQLite counts pages from 1, so page n starts at (n - 1) * pageSize: page 5 with
            // pages of 4096 bytes starts at byte 16384. Exactly one page is overwritten and the
            // file keeps its length.
            file.seekp((page - 1) * pageSize);
            const std::string junk(static_cast<std::size_t>(pageSize), '\xA5');
            file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        // Taken after the damage and before the model starts, so any later difference is the
        // model's doing.
        const std::string before = test::readFile(path);
        {
            test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                                 [&](AppModel::Options& options) { options.databasePath = path; });
            // Opening alone doesn't notice the damage, so in both passes the model starts on the
            // configured file.
            EXPECT_FALSE(f.model->services().runsOnFallback());
            bool continued = false;
            // The check works in the background and its answer is posted back. The test therefore
            // waits for the work first and runs the posted calls second; in the other order the
            // answer would not have arrived yet.
            f.model->checkDatabase([&] { continued = true; });
            f.model->services().waitForBackgroundWork();
            f.scheduler->runPosted();
            // The start goes on in both passes; damage changes the store it goes on with, not
            // whether it continues.
            EXPECT_TRUE(continued);

            // What the start runs once the check has answered.
            f.model->sources().reload();
            f.model->sources().registerConnectors();
            f.model->sources().syncAll(true);
            f.model->services().scheduleRebuild(true);
            f.model->services().rebuildScheduler().waitIdle();
            f.scheduler->runPosted();

            EXPECT_EQ(f.model->services().runsOnFallback(), damaged);
            // The account "g" was saved only in the configured file. Its absence in the damaged
            // pass shows that the list was read again from the fallback.
            const bool hasAccount =
                std::any_of(f.model->sources().list().begin(), f.model->sources().list().end(),
                            [](const Source& source) { return source.id == "g"; });
            EXPECT_EQ(hasAccount, !damaged);
            const auto& notice = f.model->services().databaseNotice();
            if (damaged) {
                // The fallback lies in the fixture's own folder, not in the folder of the damaged
                // file.
                EXPECT_EQ(f.model->services().store().url(), f.dir.path() / "harbinet-fallback.db");
                EXPECT_EQ(notice.message, "Harbinet couldn't open its database.");
                // Searching backwards from position 0 can match only at the very start, so a
                // result of 0 means that the text begins with this sentence.
                EXPECT_EQ(notice.informative.rfind("The calendar database " + path.string() +
                                                       " is damaged, so Harbinet left it unchanged. ",
                                                   0),
                          0u)
                    << notice.informative;
                EXPECT_NE(notice.informative.find("put a backup copy of that file in its place"),
                          std::string::npos);
                EXPECT_FALSE(holdsSQL(notice.informative)) << notice.informative;
                EXPECT_EQ(test::readFile(path), before);
            } else {
                EXPECT_TRUE(notice.message.empty());
                EXPECT_EQ(f.model->services().store().url(), path);
            }
        }
        if (damaged) {
            // Compared a second time after the model is gone, because closing a SQLite connection
            // can itself write to the file.
            EXPECT_EQ(test::readFile(path), before);
        }
    }
}

TEST(DatabaseNotice, FallbackInANewTemporaryFolderSaysTheNextStartBeginsEmpty) {
    test::TempDir dir;
    // A regular file stands where the path needs a folder, so the database below it can neither be
    // opened nor created.
    std::ofstream(dir.file("blocker")) << "a file where a folder must be";
    ::setenv("XDG_RUNTIME_DIR", "relative/not-used", 1);
    // No fallback folder is passed, so the opening has to find one itself. XDG_RUNTIME_DIR must be
    // an absolute path to count; the relative value set above leaves only a new temporary folder.
    const auto opened = databaseOpening::open(dir.path() / "blocker" / "harbinet.db");
    ::unsetenv("XDG_RUNTIME_DIR");
    // This has to stop the test on failure: the last line deletes the folder of the opened store,
    // which must be the temporary one.
    ASSERT_TRUE(opened.onFallback);
    // The flag decides the wording checked below: a folder made for this run is not found again by
    // the next start.
    EXPECT_FALSE(opened.fallbackKept);
    const auto notice = databaseOpening::noticeFor(opened, dir.path() / "blocker" / "harbinet.db");
    EXPECT_NE(notice.informative.find("The next start uses a new, empty temporary database."),
              std::string::npos);
    EXPECT_FALSE(holdsSQL(notice.informative)) << notice.informative;
    // The new folder lies outside the test's own temporary folder, so nothing else here would
    // remove it.
    std::filesystem::remove_all(opened.store->url().parent_path());
}

TEST(DatabaseNotice, ReadOnlyFileIsNamedOnceAndFailedSavesSayItInWords) {
    test::TempDir dir;
    const std::filesystem::path path = dir.path() / "harbinet.db";
    { CalendarStore store(path); }
    ::chmod(path.c_str(), 0444);

    test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                         [&](AppModel::Options& options) { options.databasePath = path; });
    // A read-only file still opens, so the model stays on it and shows its events instead of going
    // to the fallback.
    EXPECT_FALSE(f.model->services().runsOnFallback());
    EXPECT_TRUE(f.model->services().store().isReadOnly());
    const auto& notice = f.model->services().databaseNotice();
    EXPECT_EQ(notice.message, "Harbinet's database is read-only.");
    EXPECT_EQ(notice.informative,
              "You can look at your calendar, but changes can't be saved, because " + path.string() +
                  " can't be written. Make the file writable and restart Harbinet to save "
                  "changes again.");
    // The indicator warns that changes go somewhere else. Here they go nowhere, so it stays empty.
    EXPECT_TRUE(notice.indicator.empty());

    const ChangeResult result =
        f.model->editing().save(dentist(), std::nullopt, std::nullopt, EditScope::allEvents);
    EXPECT_EQ(result.status, ChangeResult::Status::failed);
    EXPECT_EQ(result.message, "The calendar database is read-only, so changes can't be saved.");
    // Exactly one alert, the one for the failed save: the notice from the start is kept in the
    // services and doesn't appear in this list. The assertion also guards the index below.
    ASSERT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_EQ(f.alerts->shown[0],
              std::make_pair(std::string("Couldn't save the event"),
                             std::string("The calendar database is read-only, so changes can't be saved.")));
}

TEST(DatabaseNotice, AFolderThatCannotBeWrittenShowsTheEventsReadOnlyAndIsNamed) {
    test::TempDir dir;
    const std::filesystem::path folder = dir.path() / "data";
    const std::filesystem::path path = folder / "harbinet.db";
    {
        // The store is closed before the folder loses its write permission, so that the event is
        // in the main file and no working file is left beside it.
        CalendarStore store(path);
        store.save(dentist());
    }
    ::chmod(folder.c_str(), 0555); // the file itself stays writable
    {
        // The block ends the model before the folder is listed, so the listing also covers what
        // closing the store leaves behind.
        test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                             [&](AppModel::Options& options) { options.databasePath = path; });
        EXPECT_FALSE(f.model->services().runsOnFallback());
        EXPECT_TRUE(f.model->services().store().isReadOnly());
        // Reading must work without the working files, since the folder doesn't allow them to be
        // created.
        ASSERT_EQ(f.model->services().store().events("local").size(), 1u);
        EXPECT_EQ(f.model->services().store().events("local")[0].subject, "Dentist");
        const auto& notice = f.model->services().databaseNotice();
        EXPECT_EQ(notice.message, "Harbinet's database folder is read-only.");
        // The two working files are the -wal and -shm files that SQLite keeps beside a database in
        // write-ahead logging mode. They need a writable folder even when the database file itself
        // can be written.
        EXPECT_EQ(notice.informative,
                  "You can look at your calendar, but changes can't be saved, because the folder " +
                      folder.string() +
                      " can't be written: saving a change needs room for two working files beside "
                      "harbinet.db. Make the folder writable and restart Harbinet to save changes again.");
        EXPECT_TRUE(notice.indicator.empty());
        const ChangeResult result =
            f.model->editing().save(dentist(), std::nullopt, std::nullopt, EditScope::allEvents);
        EXPECT_EQ(result.status, ChangeResult::Status::failed);
    }
    // Neither the opening nor the failed save left a file behind. The permission is given back
    // afterwards so that the temporary folder can be removed.
    EXPECT_EQ(test::folderNames(folder), std::vector<std::string>{"harbinet.db"});
    ::chmod(folder.c_str(), 0700);
}

// A backup put back after a crash, with the crashed run's -wal file still beside it: the file is
// intact, the -wal file does not belong to it. The message says so (not "put a backup in
// place", which the user just did), and neither file is changed, the close included.
TEST(DatabaseNotice, AStaleLogBesideAnIntactFileIsNamedAsTheProblem) {
    test::TempDir dir;
    const std::filesystem::path path = dir.path() / "harbinet.db";
    const std::string log = path.string() + "-wal";
    {
        CalendarStore store(path);
        store.save(dentist());
    }
    // The store has been closed, which moves its changes out of the -wal file, so these bytes
    // alone are a complete backup.
    const std::string backup = test::readFile(path);
    // Later runs grow the file; the last one stops with changes still in its -wal file.
    {
        test::RawSQLite raw(path.string());
        raw.exec("CREATE TABLE filler (z TEXT)");
        // 3000 rows of 100 characters add at least 300,000 bytes, so the file gets many pages that
        // the backup doesn't have.
        raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO filler SELECT printf('%.100c', 'w') FROM n");
    }
    std::string stale;
    {
        test::RawSQLite raw(path.string());
        // The new table puts the first page (the schema) into the -wal file; the filler pages it
        // names lie past the end of the older file.
        raw.exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO filler VALUES ('late'); CREATE TABLE late (x)");
        // Read while the connection is still open: closing the last connection would move the
        // changes into the database and delete the -wal file.
        stale = test::readFile(log);
    }
    // The close above has changed both files, so both are written back from memory: the older
    // database and the log of the later run.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << backup;
    std::ofstream(log, std::ios::binary | std::ios::trunc) << stale;
    // The -shm file is an index of one particular log. Without it SQLite builds a new one from the
    // -wal file put back here.
    std::filesystem::remove(path.string() + "-shm");
    // Proves the setup before the model is tested: read together with the foreign log, the intact
    // backup looks damaged to SQLite.
    ASSERT_NE(test::RawSQLite(path.string()).text("PRAGMA quick_check(1)"), "ok");

    {
        test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                             [&](AppModel::Options& options) { options.databasePath = path; });
        f.model->checkDatabase([] {});
        f.model->services().waitForBackgroundWork();
        f.scheduler->runPosted();
        // The rest reads the notice of the fallback, so the test stops here if the check let the
        // pair pass.
        ASSERT_TRUE(f.model->services().runsOnFallback());
        const auto& notice = f.model->services().databaseNotice();
        EXPECT_EQ(notice.informative.rfind("The calendar database " + path.string() + " is intact, but the file " +
                                               log + " beside it holds changes that don't belong to it",
                                           0),
                  0u)
            << notice.informative;
        EXPECT_NE(notice.informative.find("move " + log + " out of that folder"), std::string::npos);
        // The database is the backup already, so the advice given for a damaged file must not
        // appear.
        EXPECT_EQ(notice.informative.find("put a backup copy"), std::string::npos);
    }
    // Compared after the model has closed. A checkpoint on closing would have written the foreign
    // pages into the backup and emptied or removed the log.
    EXPECT_EQ(test::readFile(path), backup);
    EXPECT_EQ(test::readFile(log), stale);

    // Doing what it says: the file opens as the backup holds it.
    std::filesystem::rename(log, dir.path() / "kept-wal");
    // With the log moved away the same bytes pass the check, which shows that the log was the only
    // problem.
    CalendarStore store(path);
    EXPECT_NO_THROW(store.checkIntegrity());
    ASSERT_EQ(store.events("local").size(), 1u);
    EXPECT_EQ(store.events("local")[0].subject, "Dentist");
}

// The database file replaced under the running application: a backup moved over it is opened
// in its place and said; a file deleted or moved away leaves nothing to open, so the model
// stays on its store, saves nothing, and says so; no empty database appears at the path.
TEST(DatabaseNotice, AFileReplacedWhileRunningIsOpenedAgainAndSaid) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved over by a backup");
        test::TempDir dir;
        const std::filesystem::path path = dir.path() / "harbinet.db";
        const std::filesystem::path backup = dir.path() / "backup.db";
        {
            // The backup is a closed database of its own. Its event has the same times as the
            // dentist's and differs in the subject, which tells the two files apart later.
            CalendarStore store(backup);
            store.save(CalendarEvent("From the backup", dentist().start, dentist().end, false));
        }
        test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                             [&](AppModel::Options& options) { options.databasePath = path; });
        // Saved only in the file that is about to be replaced, so it must not turn up after the
        // backup has been opened.
        f.model->services().store().save(dentist());
        EXPECT_FALSE(f.model->reopenReplacedDatabase()); // still its own file

        bool told = false;
        // Connected after the first call, so only a notice from the replacement sets the flag.
        QObject::connect(&f.model->services(), &ModelServices::databaseNoticeChanged, [&] { told = true; });
        if (deleted) {
            std::filesystem::remove(path);
        } else {
            // The rename puts another file at the path while the open store still holds the old
            // one, which no longer has a name.
            std::filesystem::rename(backup, path);
        }
        // True means that a file was opened in place of the old one. After a deletion the result
        // is false although the user is told, so the return value alone doesn't say whether
        // something changed.
        EXPECT_EQ(f.model->reopenReplacedDatabase(), !deleted);
        EXPECT_TRUE(told);
        const auto& notice = f.model->services().databaseNotice();
        EXPECT_FALSE(holdsSQL(notice.informative)) << notice.informative;
        // Fetched only after the call above, because reopening may put another store in place of
        // the earlier one.
        CalendarStore& store = f.model->services().store();
        if (deleted) {
            EXPECT_EQ(notice.message, "Harbinet's database was moved or deleted.");
            EXPECT_FALSE(notice.indicator.empty());
            const ChangeResult result =
                f.model->editing().save(dentist(), std::nullopt, std::nullopt, EditScope::allEvents);
            EXPECT_EQ(result.status, ChangeResult::Status::failed);
            EXPECT_EQ(result.message, "The calendar database file was moved, deleted or replaced while Harbinet "
                                      "was using it, so Harbinet stopped saving to it.");
            // SQLite can create a missing file when it opens one; a failed save must not leave an
            // empty database where the user may put the real one back.
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_EQ(notice.message, "Harbinet's database was replaced.");
            EXPECT_TRUE(store.holdsItsFile());
            // Exactly one event: the dentist's appointment stayed in the replaced file and was not
            // carried over.
            ASSERT_EQ(store.events("local").size(), 1u);
            EXPECT_EQ(store.events("local")[0].subject, "From the backup");
            // The file in its place takes changes again.
            EXPECT_NO_THROW(store.save(dentist()));
        }
        // Asked again: told once.
        told = false;
        // In the deleted pass the file is still missing, yet the second call must not repeat the
        // notice.
        EXPECT_FALSE(f.model->reopenReplacedDatabase());
        EXPECT_FALSE(told);
    }
}

TEST(DatabaseNotice, FailedWritesShowNoSQL) {
    test::ModelFixture f;
    {
        // A second connection drops the table under the open store, so the model's next statements
        // fail inside SQLite with an error such as "no such table", whose words holdsSQL looks
        // for.
        test::RawSQLite raw(f.dir.file("harbinet.db"));
        raw.exec("DROP TABLE calendar");
    }
    f.model->editing().save(dentist(), std::nullopt, std::nullopt, EditScope::allEvents);
    CalendarEvent stored = dentist();
    // An id as a saved event would have, so that the deletion is tried as one of a stored event.
    stored.autoid = 1;
    f.model->editing().deleteEvent(stored, std::nullopt, EditScope::allEvents);
    // Without at least one alert the loop below would check nothing and pass.
    ASSERT_FALSE(f.alerts->shown.empty());
    for (const auto& [message, informative] : f.alerts->shown) {
        EXPECT_FALSE(holdsSQL(message) || holdsSQL(informative)) << message << " / " << informative;
    }
    // A failed write is reported by its alert alone; the database notice speaks of the file as a
    // whole and stays empty.
    EXPECT_TRUE(f.model->services().databaseNotice().message.empty());
}
