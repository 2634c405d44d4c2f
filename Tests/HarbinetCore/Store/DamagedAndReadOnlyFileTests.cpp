// Files the store must not change: a file with one damaged page is checked before the first
// write of a run and then left byte for byte as it was, whatever the start-up runs; a file
// nobody may write shows its current events through an index kept beside it, and no -wal or
// -shm file appears next to it.
#include "Store/CalendarStore.h"
#include "Support/Files.h"
#include "Support/RawSQLite.h"
#include "Support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

const Instant now = DayKey::from(2024, 3, 20).noonUTC();

CalendarEvent timed(const std::string& subject, int day) {
    const Instant start = DayKey::from(2024, 3, day).noonUTC();
    return CalendarEvent(subject, start, start + 1h, false);
}

CalendarStore::RebuildOptions rebuildOptions() {
    CalendarStore::RebuildOptions options;
    options.window = CalendarStore::cacheWindow(now, Calendar::utc());
    return options;
}

std::vector<std::string> subjectsOfMarch(CalendarStore& store) {
    std::vector<std::string> subjects;
    for (const auto& instance : store.instances(DayKey::from(2024, 3, 1), DayKey::from(2024, 3, 31))) {
        subjects.push_back(instance.subject);
    }
    return subjects;
}

// A file as a user's is after a few runs: events, a source and an index with its day indexes.
void writeUsedFile(const std::string& path) {
    CalendarStore store(path);
    store.saveAll({timed("Dentist", 21), timed("Lunch", 22)});
    store.saveSource(Source("g", SourceKind::google, std::nullopt, "me@example.com", true, 15));
    store.rebuildInstances(rebuildOptions());
}

// Overwrites the first page of the table or index `object` with bytes no page holds.
void damagePageOf(const std::string& path, const std::string& object) {
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
    {
        test::RawSQLite raw(path);
        page = raw.integer("SELECT rootpage FROM sqlite_master WHERE name = '" + object + "'");
        pageSize = raw.integer("PRAGMA page_size");
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * pageSize);
    const std::string junk(static_cast<std::size_t>(pageSize), '\xA5');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST(DamagedFile, IsLeftByteForByteAsItWasWhateverTheStartRuns) {
    const struct {
        const char* name;
        const char* damaged; // the table or index whose first page is overwritten
        bool writeAheadLog;  // false: a file in rollback-journal mode, which opening switches
    } cases[] = {
        {"an index page of the instance index", "ix_ie_day", true},
        {"an index page of the events", "ix_cal_ext", true},
        {"a page of the events table", "calendar", true},
        {"an index page of a file that opening would switch to WAL", "ix_ie_day", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("harbinet.db");
        writeUsedFile(path);
        if (!c.writeAheadLog) {
            test::RawSQLite(path).exec("PRAGMA journal_mode = DELETE");
        }
        damagePageOf(path, c.damaged);
        const std::string before = test::readFile(path);

        const auto expectDamaged = [](const std::function<void()>& step, const char* what) {
            try {
                step();
                ADD_FAILURE() << what << " went ahead on a damaged file";
            } catch (const SQLiteError& error) {
                EXPECT_EQ(error.kind(), SQLiteError::Kind::damaged) << what << ": " << error.what();
            }
        };
        if (!c.writeAheadLog) {
            expectDamaged([&] { CalendarStore store(path); }, "opening");
        } else {
            CalendarStore store(path);
            // What a start runs: the check after the first paint, the rebuild, a sync's first
            // write, the user's first save and alarm answer. Every one refuses, every time.
            expectDamaged([&] { store.checkIntegrity(); }, "the check");
            expectDamaged([&] { store.rebuildInstances(rebuildOptions()); }, "the rebuild");
            expectDamaged([&] { store.saveSyncStatus("g", {}, now, std::nullopt); }, "the sync status");
            expectDamaged([&] { store.save(timed("New", 23)); }, "a save");
            expectDamaged(
                [&] { store.setAlarmState(1, now, now, AlarmRecord::State::dismissed, std::nullopt); },
                "an alarm answer");
            expectDamaged([&] { store.checkIntegrity(); }, "the check asked again");
        }
        EXPECT_EQ(test::readFile(path), before);
        EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"harbinet.db"});
    }
}

TEST(ReadOnlyFile, ShowsEventsWrittenSinceItsIndexAndLeavesNothingBesideIt) {
    test::TempDir dir;
    const std::string path = dir.file("harbinet.db");
    writeUsedFile(path);
    {
        // Written by the last writable run after its last rebuild.
        CalendarStore store(path);
        store.save(timed("Written later", 23));
    }
    ::chmod(path.c_str(), 0444);
    const std::string before = test::readFile(path);

    {
        CalendarStore store(path);
        ASSERT_TRUE(store.isReadOnly());
        // The first paint reads the index the file holds.
        EXPECT_EQ(subjectsOfMarch(store), (std::vector<std::string>{"Dentist", "Lunch"}));
        EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"harbinet.db"});

        EXPECT_EQ(store.rebuildInstances(rebuildOptions()), 3);
        EXPECT_EQ(subjectsOfMarch(store), (std::vector<std::string>{"Dentist", "Lunch", "Written later"}));
        DayCount counted;
        EXPECT_TRUE(store.visitDayRange(DayKey::from(2024, 3, 23), DayKey::from(2024, 3, 23), 0, {},
                                        {[&](DayCount&& count) { counted = count; }, {}, {}}));
        EXPECT_EQ(counted.instances, 1);
        // A second rebuild replaces the first, as on a writable file.
        EXPECT_EQ(store.rebuildInstances(rebuildOptions()), 3);
        EXPECT_EQ(subjectsOfMarch(store).size(), 3u);

        EXPECT_THROW(store.save(timed("Refused", 24)), SQLiteError);
        EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"harbinet.db"});
    }
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"harbinet.db"});
}

} // namespace
} // namespace harbinet
