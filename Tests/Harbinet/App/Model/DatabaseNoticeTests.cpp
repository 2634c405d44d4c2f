// What the user is told about the database: a newer build's file is left untouched and the
// fallback's message says truthfully where changes go and whether the next start sees them; a
// read-only file is named once at start-up and its failed saves are said in words; no alert
// ever shows SQL.
#include "App/Model/DatabaseOpening.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelState.h"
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

CalendarEvent dentist() {
    const Instant start = DayKey::from(2024, 3, 21).noonUTC();
    return CalendarEvent("Dentist", start, start + 1h, false);
}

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
        test::RawSQLite raw(path.string());
        raw.exec("CREATE TABLE calendar (autoid INTEGER PRIMARY KEY, title TEXT); PRAGMA user_version = 9");
    }
    const std::string before = test::readFile(path);
    const std::filesystem::path fallbackFolder = dir.path() / "fallback";
    std::filesystem::create_directory(fallbackFolder);

    const auto opened = databaseOpening::open(path, fallbackFolder);
    EXPECT_TRUE(opened.onFallback);
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(opened.failure,
              "The calendar database was last used by a newer version of Harbinet. This version "
              "doesn't know its layout, so it left the file unchanged.");

    const auto notice = databaseOpening::noticeFor(opened, path);
    EXPECT_EQ(notice.message, "Harbinet couldn't open its database.");
    const std::string fallback = (fallbackFolder / "harbinet-fallback.db").string();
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
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        test::TempDir dir;
        const std::filesystem::path path = dir.path() / "harbinet.db";
        {
            CalendarStore store(path);
            store.save(dentist());
            // Disabled, so the sync of a sound file asks no service.
            store.saveSource(Source("g", SourceKind::google, std::nullopt, "me@example.com", false, 15));
            CalendarStore::RebuildOptions options;
            options.window = CalendarStore::cacheWindow(dentist().start, Calendar::utc());
            store.rebuildInstances(options);
        }
        if (damaged) {
            std::int64_t page = 0;
            std::int64_t pageSize = 0;
            {
                test::RawSQLite raw(path.string());
                page = raw.integer("SELECT rootpage FROM sqlite_master WHERE name = 'ix_ie_day'");
                pageSize = raw.integer("PRAGMA page_size");
            }
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp((page - 1) * pageSize);
            const std::string junk(static_cast<std::size_t>(pageSize), '\xA5');
            file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        const std::string before = test::readFile(path);
        {
            test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                                 [&](AppModel::Options& options) { options.databasePath = path; });
            EXPECT_FALSE(f.model->state().runsOnFallback());
            bool continued = false;
            f.model->checkDatabase([&] { continued = true; });
            f.model->state().waitForBackgroundWork();
            f.scheduler->runPosted();
            EXPECT_TRUE(continued);

            // What the start runs once the check has answered.
            f.model->sources().reload();
            f.model->sources().registerConnectors();
            f.model->sources().syncAll(true);
            f.model->state().scheduleRebuild(true);
            f.model->state().rebuildScheduler().waitIdle();
            f.scheduler->runPosted();

            EXPECT_EQ(f.model->state().runsOnFallback(), damaged);
            const bool hasAccount =
                std::any_of(f.model->sources().list().begin(), f.model->sources().list().end(),
                            [](const Source& source) { return source.id == "g"; });
            EXPECT_EQ(hasAccount, !damaged);
            const auto& notice = f.model->state().databaseNotice();
            if (damaged) {
                EXPECT_EQ(f.model->state().store().url(), f.dir.path() / "harbinet-fallback.db");
                EXPECT_EQ(notice.message, "Harbinet couldn't open its database.");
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
                EXPECT_EQ(f.model->state().store().url(), path);
            }
        }
        if (damaged) {
            EXPECT_EQ(test::readFile(path), before);
        }
    }
}

TEST(DatabaseNotice, FallbackInANewTemporaryFolderSaysTheNextStartBeginsEmpty) {
    test::TempDir dir;
    std::ofstream(dir.file("blocker")) << "a file where a folder must be";
    ::setenv("XDG_RUNTIME_DIR", "relative/not-used", 1);
    const auto opened = databaseOpening::open(dir.path() / "blocker" / "harbinet.db");
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(opened.onFallback);
    EXPECT_FALSE(opened.fallbackKept);
    const auto notice = databaseOpening::noticeFor(opened, dir.path() / "blocker" / "harbinet.db");
    EXPECT_NE(notice.informative.find("The next start uses a new, empty temporary database."),
              std::string::npos);
    EXPECT_FALSE(holdsSQL(notice.informative)) << notice.informative;
    std::filesystem::remove_all(opened.store->url().parent_path());
}

TEST(DatabaseNotice, ReadOnlyFileIsNamedOnceAndFailedSavesSayItInWords) {
    test::TempDir dir;
    const std::filesystem::path path = dir.path() / "harbinet.db";
    { CalendarStore store(path); }
    ::chmod(path.c_str(), 0444);

    test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                         [&](AppModel::Options& options) { options.databasePath = path; });
    EXPECT_FALSE(f.model->state().runsOnFallback());
    EXPECT_TRUE(f.model->state().store().isReadOnly());
    const auto& notice = f.model->state().databaseNotice();
    EXPECT_EQ(notice.message, "Harbinet's database is read-only.");
    EXPECT_EQ(notice.informative,
              "You can look at your calendar, but changes can't be saved, because " + path.string() +
                  " can't be written. Make the file writable and restart Harbinet to save "
                  "changes again.");
    EXPECT_TRUE(notice.indicator.empty());

    const ChangeResult result =
        f.model->editing().save(dentist(), std::nullopt, std::nullopt, EditScope::allEvents);
    EXPECT_EQ(result.status, ChangeResult::Status::failed);
    EXPECT_EQ(result.message, "The calendar database is read-only, so changes can't be saved.");
    ASSERT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_EQ(f.alerts->shown[0],
              std::make_pair(std::string("Couldn't save the event"),
                             std::string("The calendar database is read-only, so changes can't be saved.")));
}

TEST(DatabaseNotice, FailedWritesShowNoSQL) {
    test::ModelFixture f;
    {
        test::RawSQLite raw(f.dir.file("harbinet.db"));
        raw.exec("DROP TABLE calendar");
    }
    f.model->editing().save(dentist(), std::nullopt, std::nullopt, EditScope::allEvents);
    CalendarEvent stored = dentist();
    stored.autoid = 1;
    f.model->editing().deleteEvent(stored, std::nullopt, EditScope::allEvents);
    ASSERT_FALSE(f.alerts->shown.empty());
    for (const auto& [message, informative] : f.alerts->shown) {
        EXPECT_FALSE(holdsSQL(message) || holdsSQL(informative)) << message << " / " << informative;
    }
    EXPECT_TRUE(f.model->state().databaseNotice().message.empty());
}
