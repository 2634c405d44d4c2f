// The instance index: its window at month ends, rebuilds that replace it whole (and leave it
// untouched when any step fails), reads by day range and by start, and the change observers.
#include "Store/CalendarStore.h"
#include "Support/RawSQLite.h"
#include "Support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

Instant utc(int y, int m, int d, int h = 0, int mi = 0) {
    return Instant{date::sys_days{date::year{y} / m / d}} + std::chrono::hours{h} + std::chrono::minutes{mi};
}

CalendarEvent event(std::string subject, Instant start, Instant end, bool allDay = false) {
    CalendarEvent e;
    e.subject = std::move(subject);
    e.start = start;
    e.end = end;
    e.allDay = allDay;
    e.eventTZ = "Etc/UTC";
    return e;
}

std::vector<std::string> subjects(const std::vector<EventInstance>& instances) {
    std::vector<std::string> out;
    for (const auto& i : instances) {
        out.push_back(i.subject);
    }
    return out;
}

TEST(CacheWindowTest, TwoMonthsBackAndFourteenAheadFromTheStartOfTheLocalDay) {
    // Berlin is UTC+1 in winter and UTC+2 from the last Sunday of March to the last Sunday of
    // October; expected instants are local midnights written in UTC by hand.
    const auto berlin = *Calendar::named("Europe/Berlin");
    const struct {
        const char* name;
        Instant now;
        Instant start;
        Instant end;
    } cases[] = {
        {"15 March 2024 14:00", utc(2024, 3, 15, 13), utc(2024, 1, 14, 23), utc(2025, 5, 14, 22)},
        {"31 May 2024 14:00", utc(2024, 5, 31, 12), utc(2024, 3, 30, 23), utc(2025, 7, 30, 22)},
        {"31 December 2024: 31 October, then clamped to 28 February", utc(2024, 12, 31, 13),
         utc(2024, 10, 30, 23), utc(2026, 2, 27, 23)},
        {"30 April 2024: clamped to 29 February of a leap year", utc(2024, 4, 30, 8), utc(2024, 2, 28, 23),
         utc(2025, 6, 29, 22)},
        {"00:30 on 1 March 2024 is still 1 March", utc(2024, 2, 29, 23, 30), utc(2023, 12, 31, 23),
         utc(2025, 4, 30, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = CalendarStore::cacheWindow(c.now, berlin);
        EXPECT_EQ(window.start, c.start);
        EXPECT_EQ(window.end, c.end);
    }
}

class InstanceIndexTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.file("harbinet.db");
    CalendarStore store{path};
    test::RawSQLite raw{path};
    int notified = 0;
    std::uint64_t observer = store.addChangeObserver([this] { ++notified; });

    CalendarStore::RebuildOptions options() {
        CalendarStore::RebuildOptions o;
        o.window = {utc(2024, 1, 1), utc(2025, 1, 1)};
        o.emoji = [](const std::string&, const std::string& activityType) {
            return activityType.empty() ? std::string() : std::string("📞");
        };
        return o;
    }

    static HolidayInstance holiday(DayKey day, std::string subject) {
        return HolidayInstance{
            day.noonUTC(), subject, "🎉", "Testland", {HolidayInstance::normalize(subject)}};
    }

    // A small calendar around 15 March 2024 (UTC): timed rows that start the day before, end
    // at midnight or lie inside the day, an all-day row across it, and a holiday on it.
    std::int64_t rebuildSample() {
        store.save(event("Overnight", utc(2024, 3, 14, 20), utc(2024, 3, 15, 10)));
        store.save(event("Trip", utc(2024, 3, 14, 12), utc(2024, 3, 16, 12), true));
        store.save(event("Ends at midnight", utc(2024, 3, 14, 22), utc(2024, 3, 15)));
        store.save(event("b Standup", utc(2024, 3, 15, 9), utc(2024, 3, 15, 9, 15)));
        store.save(event("A Standup", utc(2024, 3, 15, 9), utc(2024, 3, 15, 9, 15)));
        store.save(event("Early", utc(2024, 3, 15, 8), utc(2024, 3, 15, 8, 30)));
        return store.rebuildInstances(sampleOptions());
    }

    CalendarStore::RebuildOptions sampleOptions() {
        auto o = options();
        o.holidays = {holiday(DayKey{20240315}, "Ides of March")};
        return o;
    }
};

TEST_F(InstanceIndexTest, ReadsByDayRangeAndByStart) {
    EXPECT_EQ(rebuildSample(), 7);
    EXPECT_EQ(notified, 1);

    EXPECT_EQ(
        subjects(store.instances(DayKey{20240315}, DayKey{20240315})),
        (std::vector<std::string>{"Trip", "Ides of March", "Overnight", "Early", "A Standup", "b Standup"}));
    EXPECT_EQ(subjects(store.instances(DayKey{20240314}, DayKey{20240314})),
              (std::vector<std::string>{"Trip", "Overnight", "Ends at midnight"}));
    EXPECT_EQ(subjects(store.instances(DayKey{20240316}, DayKey{20240320})),
              (std::vector<std::string>{"Trip"}));

    // [from, to): a row starting exactly at `from` is in, one starting at `to` is out, and
    // the holiday at noon never is.
    EXPECT_EQ(subjects(store.instancesStartingFrom(utc(2024, 3, 15, 8), utc(2024, 3, 15, 9))),
              (std::vector<std::string>{"Early"}));
    EXPECT_EQ(subjects(store.instancesStartingFrom(utc(2024, 3, 15, 8), utc(2024, 3, 16))).size(), 3u);
}

TEST_F(InstanceIndexTest, RowsRoundTripAndIdsRestartAfterEachRebuild) {
    auto call = event("Call Ann", utc(2024, 3, 15, 9), utc(2024, 3, 15, 9, 30));
    call.categories = {"Home", "Work"};
    call.colorInt = 0xFF4A90D9;
    call.activityType = "Call";
    call.contacts = "Ann";
    call.location = "Office";
    call.alarmMins = 5;
    call.isPrivate = true;
    call.rrule = "FREQ=DAILY;COUNT=2";
    call = store.save(call);

    EXPECT_EQ(store.rebuildInstances(options()), 2);
    EXPECT_EQ(store.rebuildInstances(options()), 2);
    const auto rows = store.instancesStartingFrom(utc(2024, 1, 1), utc(2025, 1, 1));
    ASSERT_EQ(rows.size(), 2u);
    EventInstance expected;
    expected.id = 1;
    expected.eventId = call.id();
    expected.start = utc(2024, 3, 15, 9);
    expected.end = utc(2024, 3, 15, 9, 30);
    expected.displayDay = DayKey{20240315};
    expected.subject = "Call Ann";
    expected.location = "Office";
    expected.colorInt = 0xFF4A90D9;
    expected.emoji = "📞";
    expected.categories = {"Home", "Work"};
    expected.isPrivate = true;
    expected.sourceId = "local";
    expected.hasAlarm = true;
    expected.isRecurring = true;
    expected.activityType = "Call";
    expected.contacts = "Ann";
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(raw.text("SELECT multiCategory FROM internal_events WHERE id = 1"), "Home\tWork");
    EXPECT_EQ(raw.integer("SELECT colorInt FROM internal_events WHERE id = 1"), 0xFF4A90D9LL);

    // A row written by an older build: empty category pieces, NULL colour and source.
    raw.exec("INSERT INTO internal_events (startUTC, displayDay, lastDay, subject, multiCategory, colorInt, "
             "sourceId) "
             "VALUES (1710720000000, 20240318, 20240318, 'Old', 'Home\t\tWork', NULL, NULL)");
    const auto old = store.instances(DayKey{20240318}, DayKey{20240318});
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].categories, (std::vector<std::string>{"Home", "Work"}));
    EXPECT_FALSE(old[0].colorInt);
    EXPECT_EQ(old[0].sourceId, "local");
}

TEST_F(InstanceIndexTest, AllDayRowsCoverTheirDaysInEveryZone) {
    // Stored 3rd to 5th at noon UTC; timed 23:00 to 01:00 UTC across the 4th/5th.
    store.save(event("Festival", utc(2024, 3, 3, 12), utc(2024, 3, 5, 12), true));
    store.save(event("Late", utc(2024, 3, 4, 23), utc(2024, 3, 5, 1)));
    const struct {
        const char* zone;
        std::vector<std::string> on5th;
        std::vector<std::string> on6th;
    } cases[] = {
        {"Pacific/Kiritimati", {"Festival", "Late"}, {}}, // Late: 5th 13:00 to 15:00 local
        {"Pacific/Pago_Pago", {"Festival"}, {}},          // Late: 4th 12:00 to 14:00 local
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        auto o = options();
        o.timeZone = *Calendar::named(c.zone);
        store.rebuildInstances(o);
        EXPECT_EQ(subjects(store.instances(DayKey{20240305}, DayKey{20240305})), c.on5th);
        EXPECT_EQ(subjects(store.instances(DayKey{20240306}, DayKey{20240306})), c.on6th);
        EXPECT_EQ(subjects(store.instances(DayKey{20240303}, DayKey{20240303})),
                  (std::vector<std::string>{"Festival"}));
    }
}

TEST_F(InstanceIndexTest, SourcesCalendarsAndCategoriesDecideVisibilityAndColour) {
    auto work = event("Work thing", utc(2024, 3, 15, 9), utc(2024, 3, 15, 10));
    work.sourceId = "ews";
    work.calendarRemoteId = "work";
    work.categories = {"Broken"};
    auto hidden = work;
    hidden.subject = "Hidden thing";
    hidden.calendarRemoteId = "private";
    auto plain = work;
    plain.subject = "Plain thing";
    plain.categories = {};
    store.saveAll({work, hidden, plain});
    raw.exec("INSERT INTO source (id, kind, displayName, enabled) VALUES ('ews', 'exchange', 'Work', 1)");
    raw.exec("INSERT INTO source_calendar (id, sourceId, remoteId, name, colorInt, included) VALUES "
             "('ews|work', 'ews', 'work', 'Work', 4294901760, 1), ('ews|private', 'ews', 'private', 'P', "
             "NULL, NULL)");
    raw.exec("INSERT INTO categories (name, color, colorIndex) VALUES ('broken', 'not a colour', 0)");

    store.rebuildInstances(options());
    auto rows = store.instances(DayKey{20240315}, DayKey{20240315});
    ASSERT_EQ(subjects(rows), (std::vector<std::string>{"Plain thing", "Work thing"}))
        << "a NULL `included` hides the calendar";
    EXPECT_EQ(rows[0].colorInt, 0xFFFF0000u) << "the calendar's colour";
    EXPECT_EQ(rows[1].colorInt, 0xFF4A90D9u) << "a bad category colour draws in the default blue";

    raw.exec("UPDATE source SET enabled = 0 WHERE id = 'ews'");
    store.rebuildInstances(options());
    EXPECT_TRUE(store.instances(DayKey{20240315}, DayKey{20240315}).empty());
}

TEST_F(InstanceIndexTest, AnEmptyRebuildEmptiesTheIndexAndStillNotifies) {
    rebuildSample();
    raw.exec("DELETE FROM calendar");
    EXPECT_EQ(store.rebuildInstances(options()), 0);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM internal_events"), 0);
    EXPECT_EQ(notified, 2);

    store.removeChangeObserver(observer);
    store.rebuildInstances(options());
    EXPECT_EQ(notified, 2);
}

TEST_F(InstanceIndexTest, AFailedRebuildKeepsTheOldIndexAndNotifiesNobody) {
    ASSERT_EQ(rebuildSample(), 7);
    const auto before = store.instances(DayKey{20240101}, DayKey{20241231});
    ASSERT_EQ(before.size(), 7u);
    store.save(event("New", utc(2024, 3, 15, 11), utc(2024, 3, 15, 12)));

    // The failing step and how to bring it about.
    const struct {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> repair;
    } cases[] = {
        {"the DELETE", [&] { store.setRebuildWriteFault(1); }, [&] { store.setRebuildWriteFault(0); }},
        {"the third INSERT", [&] { store.setRebuildWriteFault(4); }, [&] { store.setRebuildWriteFault(0); }},
        {"the COMMIT (after all 8 rows)", [&] { store.setRebuildWriteFault(10); },
         [&] { store.setRebuildWriteFault(0); }},
        {"an INSERT refused by the database",
         [&] {
             raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON internal_events WHEN NEW.subject = 'New' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         [&] { raw.exec("DROP TRIGGER refuse"); }},
        {"the category query", [&] { raw.exec("ALTER TABLE categories RENAME TO categories_away"); },
         [&] { raw.exec("ALTER TABLE categories_away RENAME TO categories"); }},
        {"the source query", [&] { raw.exec("ALTER TABLE source RENAME TO source_away"); },
         [&] { raw.exec("ALTER TABLE source_away RENAME TO source"); }},
        {"the calendar query",
         [&] { raw.exec("ALTER TABLE source_calendar RENAME TO source_calendar_away"); },
         [&] { raw.exec("ALTER TABLE source_calendar_away RENAME TO source_calendar"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        EXPECT_THROW(store.rebuildInstances(sampleOptions()), SQLiteError);
        c.repair();
        EXPECT_EQ(store.instances(DayKey{20240101}, DayKey{20241231}), before);
        EXPECT_EQ(notified, 1);
    }

    // Nothing was left half-done: the next rebuild works and writes the new event.
    EXPECT_EQ(store.rebuildInstances(sampleOptions()), 8);
    EXPECT_EQ(notified, 2);
}

} // namespace
} // namespace harbinet
