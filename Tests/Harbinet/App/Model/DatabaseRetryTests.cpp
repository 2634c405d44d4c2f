// Trying the database again: a lock another program holds for a moment at start is waited for,
// also where SQLite refuses at once; a longer one sends the model to the fallback only until the configured file opens again, in the background, and the user is told
// (nothing of the fallback is copied); a rebuild of the index that fails on a full disk or on
// another program's lock is tried again after a wait, and a full disk is said in words.
#include "App/Model/ModelServices.h"
#include "App/Model/StoreRetry.h"
#include "QtSupport/ModelFixture.h"
#include "Support/FullDisk.h"
#include "Support/RawSQLite.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace harbinet;
using namespace std::chrono_literals;

namespace {

CalendarEvent timedOn(const std::string& subject, int day) {
    const Instant start = DayKey::from(2024, 3, day).noonUTC();
    return CalendarEvent(subject, start, start + 1h, false);
}

std::vector<std::string> subjectsOf(CalendarStore& store) {
    std::vector<std::string> subjects;
    for (const CalendarEvent& event : store.events("local")) {
        subjects.push_back(event.subject);
    }
    return subjects;
}

std::vector<std::string> shownOn(CalendarStore& store, int day) {
    std::vector<std::string> subjects;
    for (const auto& instance : store.instances(DayKey::from(2024, 3, day), DayKey::from(2024, 3, day))) {
        subjects.push_back(instance.subject);
    }
    return subjects;
}

// Runs the wait for the next try, the try on its worker or rebuild thread, what it hands back
// and the rebuild that follows.
void nextTry(test::ModelFixture& f, std::chrono::milliseconds wait) {
    f.scheduler->advance(wait);
    for (int round = 0; round < 2; ++round) {
        f.model->services().waitForBackgroundWork();
        f.model->services().rebuildScheduler().waitIdle();
        f.scheduler->runPosted();
    }
}

} // namespace

// A file in rollback-journal mode (made by another tool, or a copy put back) that another
// program writes: switching it to write-ahead logging is refused at once rather than waited
// for. The start waits for the lock all the same.
TEST(DatabaseRetry, ALockHeldForAMomentAtStartIsWaitedFor) {
    test::TempDir files;
    const std::filesystem::path path = files.path() / "harbinet.db";
    {
        CalendarStore store(path);
        store.save(timedOn("Dentist", 21));
    }
    test::RawSQLite(path.string()).exec("PRAGMA journal_mode=DELETE");
    std::atomic<bool> holding{false};
    std::thread other([&] {
        test::RawSQLite raw(path.string());
        raw.exec("BEGIN IMMEDIATE; DELETE FROM categories");
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    });
    while (!holding) {
        std::this_thread::yield();
    }
    test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                         [&](AppModel::Options& options) { options.databasePath = path; });
    other.join();
    EXPECT_FALSE(f.model->services().runsOnFallback());
    EXPECT_EQ(f.model->services().store().url(), path);
    EXPECT_TRUE(f.model->services().databaseNotice().message.empty());
    EXPECT_EQ(subjectsOf(f.model->services().store()), std::vector<std::string>{"Dentist"});
}

TEST(DatabaseRetry, ALockHeldAtStartLastsOnlyUntilTheFileOpensAgain) {
    const struct {
        const char* name;
        bool writeAheadLog;
        const char* hold; // what the other program runs and keeps open
    } cases[] = {
        {"a write in exclusive locking mode (WAL file)", true,
         "PRAGMA locking_mode=EXCLUSIVE; BEGIN IMMEDIATE; DELETE FROM categories"},
        {"an exclusive transaction on a rollback-journal file", false, "BEGIN EXCLUSIVE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir files;
        const std::filesystem::path path = files.path() / "harbinet.db";
        {
            CalendarStore store(path);
            store.save(timedOn("Dentist", 21));
        }
        if (!c.writeAheadLog) {
            test::RawSQLite(path.string()).exec("PRAGMA journal_mode=DELETE");
        }
        auto other = std::make_unique<test::RawSQLite>(path.string());
        other->exec(c.hold);

        test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                             [&](AppModel::Options& options) { options.databasePath = path; });
        ModelServices& state = f.model->services();
        int replaced = 0;
        QObject::connect(&state, &ModelServices::storeReplaced, [&] { ++replaced; });
        ASSERT_TRUE(state.runsOnFallback());
        const std::filesystem::path fallback = f.dir.path() / "harbinet-fallback.db";
        EXPECT_EQ(state.store().url(), fallback);
        EXPECT_EQ(state.databaseNotice().message, "Harbinet couldn't open its database.");
        state.store().save(timedOn("Lunch", 22));

        // Still held at the first try: the model stays where it is and tries again later.
        nextTry(f, storeRetry::waitAfter(1));
        EXPECT_TRUE(state.runsOnFallback());
        EXPECT_EQ(replaced, 0);

        other.reset();
        nextTry(f, storeRetry::waitAfter(2));
        EXPECT_FALSE(state.runsOnFallback());
        EXPECT_EQ(replaced, 1);
        EXPECT_EQ(state.store().url(), path);
        EXPECT_EQ(subjectsOf(state.store()), std::vector<std::string>{"Dentist"});
        EXPECT_EQ(shownOn(state.store(), 21), std::vector<std::string>{"Dentist"});
        EXPECT_TRUE(state.databaseNotice().indicator.empty());
        ASSERT_EQ(f.alerts->shown.size(), 1u);
        EXPECT_EQ(f.alerts->shown[0].first, "Harbinet's database is back.");
        EXPECT_EQ(f.alerts->shown[0].second,
                  "Harbinet could open " + path.string() +
                      " again and uses it from now on. Changes you made meanwhile stay in the temporary "
                      "database, " +
                      fallback.string() + "; they are not copied into your calendar database.");

        // What was saved meanwhile stays in the fallback; new changes reach the file.
        state.store().save(timedOn("Gym", 23));
        test::RawSQLite onFallback(fallback.string());
        EXPECT_EQ(onFallback.text("SELECT group_concat(subject) FROM calendar"), "Lunch");
        test::RawSQLite onFile(path.string());
        EXPECT_EQ(onFile.text("SELECT group_concat(subject, ',') FROM (SELECT subject FROM calendar ORDER BY subject)"),
                  "Dentist,Gym");
    }
}

// The rebuild of the index fails while the disk is full or another program holds the write
// lock; the saved event shows once a later try succeeds. A full disk is said at once, with the
// folder to make room on (the next try is already set while the alert waits for its OK); a
// lock is retried quietly first.
TEST(DatabaseRetry, AFailedRebuildIsTriedAgainAndAFullDiskIsSaidInWords) {
    const struct {
        const char* name;
        bool fullDisk; // else another program holds the write lock
        bool toldAtOnce;
    } cases[] = {
        {"a full disk", true, true},
        {"another program's write lock", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FullDisk disk; // before the model's connections
        test::ModelFixture f;
        ModelServices& state = f.model->services();
        std::size_t triesSetWhileTold = 0;
        f.alerts->whileShown = [&] { triesSetWhileTold = f.scheduler->timersWaiting(); };
        state.scheduleRebuild(true);
        state.rebuildScheduler().waitIdle();
        f.scheduler->runPosted();
        state.store().save(timedOn("Dentist", 21));

        std::unique_ptr<test::RawSQLite> other;
        if (c.fullDisk) {
            disk.fill();
        } else {
            other = std::make_unique<test::RawSQLite>(f.dir.file("harbinet.db"));
            other->exec("BEGIN IMMEDIATE; DELETE FROM categories");
        }
        state.scheduleRebuild(true);
        state.rebuildScheduler().waitIdle();
        f.scheduler->runPosted();
        EXPECT_TRUE(shownOn(state.store(), 21).empty());
        if (c.toldAtOnce) {
            ASSERT_EQ(f.alerts->shown.size(), 1u);
            EXPECT_EQ(f.alerts->shown[0].first, "Harbinet can't show your latest changes: the disk is full.");
            const std::string& words = f.alerts->shown[0].second;
            EXPECT_NE(words.find("the disk that holds " + f.dir.path().string() + " has no room left"),
                      std::string::npos)
                << words;
            EXPECT_NE(words.find("Free some space on that disk"), std::string::npos) << words;
            EXPECT_NE(words.find("Harbinet tries again by itself."), std::string::npos) << words;
            EXPECT_EQ(triesSetWhileTold, 1u);
        } else {
            EXPECT_TRUE(f.alerts->shown.empty());
        }

        disk.makeRoom();
        other.reset();
        nextTry(f, storeRetry::waitAfter(1));
        EXPECT_EQ(shownOn(state.store(), 21), std::vector<std::string>{"Dentist"});
        // Once it worked, no further try is pending.
        const auto rebuilds = state.rebuildScheduler().rebuildsRun();
        nextTry(f, storeRetry::longestWait);
        EXPECT_EQ(state.rebuildScheduler().rebuildsRun(), rebuilds);
    }
}
