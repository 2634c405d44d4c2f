// A store whose file is moved, deleted or written over while it runs: the next write is refused
// (never taken and lost), the store says the file is no longer its own, and closing it leaves
// whatever is at the path now exactly as the user put it there, openable and intact.
#include "Store/CalendarStore.h"
#include "Support/Files.h"
#include "Support/RawSQLite.h"
#include "Support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbinet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

CalendarEvent timedOn(const std::string& subject, int day) {
    const Instant start = DayKey::from(2024, 3, day).noonUTC();
    return CalendarEvent(subject, start, start + 1h, false);
}

std::vector<std::string> subjectsOf(CalendarStore& store) {
    std::vector<std::string> subjects;
    for (const auto& event : store.events("local")) {
        subjects.push_back(event.subject);
    }
    return subjects;
}

// A closed database file holding the one event `subject` (a backup, another computer's copy).
std::string otherDatabase(const fs::path& path, const std::string& subject) {
    {
        CalendarStore other(path);
        other.save(timedOn(subject, 21));
    }
    return test::readFile(path);
}

TEST(ReplacedFile, WritesStopAndWhatIsNowAtThePathIsLeftIntact) {
    const struct {
        const char* name;
        // Changes the file at `path` behind the store's back; `other` is a second database file.
        std::function<void(const fs::path& path, const fs::path& other)> change;
        bool somethingAtThePath; // false: the path stays empty
    } cases[] = {
        {"moved over by a backup", [](const fs::path& path, const fs::path& other) { fs::rename(other, path); },
         true},
        {"deleted", [](const fs::path& path, const fs::path&) { fs::remove(path); }, false},
        {"moved away", [](const fs::path& path, const fs::path&) { fs::rename(path, path.string() + ".old"); },
         false},
        {"copied over in place",
         [](const fs::path& path, const fs::path& other) {
             const std::string content = test::readFile(other);
             std::ofstream out(path, std::ios::binary | std::ios::trunc);
             out.write(content.data(), static_cast<std::streamsize>(content.size()));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path path = dir.file("harbinet.db");
        const fs::path other = dir.file("backup.db");
        const std::string otherContent = otherDatabase(other, "From the backup");
        {
            CalendarStore store(path);
            store.save(timedOn("Before", 20)); // in the store's -wal file, not yet in the file
            EXPECT_TRUE(store.holdsItsFile());

            c.change(path, other);
            EXPECT_FALSE(store.holdsItsFile());
            try {
                store.save(timedOn("After", 22));
                ADD_FAILURE() << "a save went into a file that was replaced";
            } catch (const SQLiteError& error) {
                EXPECT_EQ(error.kind(), SQLiteError::Kind::replaced) << error.what();
            }
            EXPECT_THROW(store.saveSource(Source("g", SourceKind::google, std::nullopt, "me@example.com", true, 15)),
                         SQLiteError);
        }
        if (!c.somethingAtThePath) {
            // No empty database made in its place, nothing left beside it that a later start reads.
            EXPECT_FALSE(fs::exists(path));
            EXPECT_FALSE(fs::exists(path.string() + "-wal"));
            continue;
        }
        EXPECT_EQ(test::readFile(path), otherContent);
        EXPECT_FALSE(fs::exists(path.string() + "-wal"));
        CalendarStore reopened(path);
        EXPECT_NO_THROW(reopened.checkIntegrity());
        EXPECT_EQ(subjectsOf(reopened), std::vector<std::string>{"From the backup"});
    }
}

TEST(ReplacedFile, AFileMovedAwayKeepsEveryChangeMadeBeforeIt) {
    test::TempDir dir;
    const fs::path path = dir.file("harbinet.db");
    const fs::path moved = dir.file("moved.db");
    {
        CalendarStore store(path);
        store.save(timedOn("Before", 20));
        fs::rename(path, moved);
        EXPECT_FALSE(store.holdsItsFile());
    }
    EXPECT_FALSE(fs::exists(moved.string() + "-wal"));
    CalendarStore reopened(moved);
    EXPECT_EQ(subjectsOf(reopened), std::vector<std::string>{"Before"});
}

TEST(ReplacedFile, TheStoresOwnCheckpointsAreNotAReplacement) {
    test::TempDir dir;
    CalendarStore store(dir.file("harbinet.db"));
    // Enough pages for several automatic checkpoints, which write the file itself.
    const std::string note(4000, 'n');
    for (int i = 0; i < 600; ++i) {
        CalendarEvent event = timedOn("Event " + std::to_string(i), 1 + i % 28);
        event.note = note;
        store.save(event);
    }
    EXPECT_TRUE(store.holdsItsFile());
    EXPECT_NO_THROW(store.save(timedOn("Last", 28)));
}

} // namespace
} // namespace harbinet
