// The demo data: what it writes on an empty database, and that it writes nothing more on a
// database with events.
#include "Program/Modes/DemoSeed.h"
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

// Checks the demo data that demoSeed::seed writes into a calendar store, with the clock fixed so
// that the expected times are exact. A new fixture has its own database in a temporary folder; a
// test passes the store, the instant and the Berlin calendar to the seed, then reads the store
// back. One test compares categories and events field by field, the other calls the seed on stores
// that already hold something. The members build on one another in order: dir must come before
// store, and now and berlin before today.
struct SeedFixture {
    SeedFixture() : store(dir.file("harbinet.db")) {}
    test::TempDir dir;
    CalendarStore store;
    Calendar berlin = test::berlin();
    // Wednesday 2024-03-20, 15:30 in Berlin.
    Instant now = DayKey::from(2024, 3, 20).noonUTC() + 2h + 30min;
    // Midnight in Berlin, which is 23:00 UTC on 19 March; the timed events are measured from here.
    Instant today = berlin.startOfDay(now);
};

TEST(DemoSeed, AnEmptyDatabaseGetsTheFourCategoriesAndThirteenEventsInOrder) {
    SeedFixture f;
    demoSeed::seed(f.store, f.now, f.berlin);

    const auto categories = f.store.categories();
    std::vector<std::tuple<std::string, std::string, int>> named;
    for (const auto& c : categories) {
        named.emplace_back(c.name, c.color, c.colorIndex);
    }
    // Vectors compare position by position, so the order in which the store returns the categories
    // counts too.
    EXPECT_EQ(named, (std::vector<std::tuple<std::string, std::string, int>>{{"Family", "EB5757", 0},
                                                                             {"Personal", "27AE60", 0},
                                                                             {"Travel", "F2994A", 0},
                                                                             {"Work", "2F80ED", 0}}));

    struct Row {
        std::string subject;
        std::chrono::minutes start; // after the start of today (timed) or days (all-day, in minutes)
        std::chrono::seconds length;
        std::string category, rule, location;
        int alarm;
        bool allDay;
    };
    // Timed offsets are elapsed minutes, so a start after 31 March reads an hour later on a Berlin
    // clock: Quarterly planning at 18060 minutes is 12 days and 13 hours, which lands at 14:00 on
    // 1 April. A negative offset goes back whole days and then forward to the hour: Gym at -13320
    // is 10 days back plus 18 hours.
    const std::vector<Row> expected{
        {"Team standup", -28260min, 900s, "Work", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "", -1, false},
        {"Call with Acme", 660min, 1800s, "Work", "", "Zoom", 10, false},
        {"Lunch with Sam", 720min, 3600s, "Personal", "", "Café Roma", -1, false},
        {"Design review", 660min, 3600s, "Work", "", "", -1, false},
        {"Dentist", 3780min, 2700s, "Personal", "", "", 60, false},
        {"Board meeting", 7800min, 7200s, "Work", "", "Conference room B", -1, false},
        {"Gym", -13320min, 3600s, "Personal", "FREQ=WEEKLY;BYDAY=TU,TH", "", -1, false},
        {"Mom's birthday dinner", 14100min, 7200s, "Family", "", "", -1, false},
        {"Quarterly planning", 18060min, 5400s, "Work", "", "", -1, false},
        {"Payday", -21060min, 0s, "Personal", "FREQ=MONTHLY;BYMONTHDAY=15", "", -1, false},
        {"Trip to Denver", 16 * 1440min, 2 * 86400s, "Travel", "", "", -1, true},
        {"Conference", -6 * 1440min, 86400s, "Work", "", "", -1, true},
        {"Flight UA 512", 23460min, 10800s, "Travel", "", "", -1, false},
    };
    ASSERT_EQ(f.store.eventCount(), 13);
    // In a new database the ids run from 1 in the order of saving, so reading id i + 1 against
    // expected[i] checks the order as well as the content.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Row& row = expected[i];
        const auto event = f.store.event(static_cast<std::int64_t>(i + 1));
        ASSERT_TRUE(event) << i;
        SCOPED_TRACE(row.subject);
        EXPECT_EQ(event->subject, row.subject);
        EXPECT_EQ(event->allDay, row.allDay);
        if (row.allDay) {
            // The minutes of an all-day row divide back to whole days, 16 for the trip, and the
            // date moves by calendar days to 5 April. Noon UTC with no time zone keeps the event
            // on that date whatever the clocks do.
            const DayKey first =
                DayKey::from(f.today, f.berlin).adding(static_cast<int>(row.start.count() / 1440));
            EXPECT_EQ(event->start, first.noonUTC());
            EXPECT_TRUE(event->eventTZ.empty());
        } else {
            EXPECT_EQ(event->start, f.today + row.start);
            EXPECT_EQ(event->eventTZ, "Europe/Berlin");
        }
        EXPECT_EQ(event->end - event->start, row.length);
        EXPECT_EQ(event->categories, std::vector<std::string>{row.category});
        EXPECT_EQ(event->rrule, row.rule);
        // Only a repeating event carries a time zone for its rule.
        EXPECT_EQ(event->rruleTZ, row.rule.empty() ? "" : "Europe/Berlin");
        EXPECT_EQ(event->location, row.location);
        EXPECT_EQ(event->alarmMins, row.alarm);
        EXPECT_EQ(event->sourceId, "local");
    }
    // 09:00 twenty days back is before this year's change to summer time (31 March): the
    // minutes are exact, so the time of day stays 09:00 here.
    EXPECT_EQ(f.berlin.split(f.store.event(1)->start).hour, 9);
}

// A live event holds the seed back, a soft-deleted one doesn't; each block has a database of its
// own, so the cases can't affect one another.
TEST(DemoSeed, WritesNothingWhereEventsExistAndRunsBesideDeletedOnes) {
    {
        SeedFixture f;
        demoSeed::seed(f.store, f.now, f.berlin);
        demoSeed::seed(f.store, f.now, f.berlin);
        EXPECT_EQ(f.store.eventCount(), 13); // once
    }
    {
        SeedFixture f;
        f.store.save(CalendarEvent("Mine", f.now, f.now + 1h, false));
        demoSeed::seed(f.store, f.now, f.berlin);
        EXPECT_EQ(f.store.eventCount(), 1);
        EXPECT_TRUE(f.store.categories().empty()); // not even the categories
    }
    {
        SeedFixture f;
        const auto gone = f.store.save(CalendarEvent("Gone", f.now, f.now + 1h, false));
        f.store.softDelete(gone.id());
        // The name is already taken, with another colour and index; the seed must overwrite both.
        f.store.upsertCategory("Work", "000000", 7);
        demoSeed::seed(f.store, f.now, f.berlin);
        // Thirteen and not fourteen, because the soft-deleted event isn't counted.
        EXPECT_EQ(f.store.eventCount(), 13);
        const auto categories = f.store.categories();
        const auto work = std::find_if(categories.begin(), categories.end(),
                                       [](const auto& c) { return c.name == "Work"; });
        ASSERT_NE(work, categories.end());
        EXPECT_EQ(work->color, "2F80ED");
        EXPECT_EQ(work->colorIndex, 0);
    }
}

} // namespace
} // namespace harbinet
