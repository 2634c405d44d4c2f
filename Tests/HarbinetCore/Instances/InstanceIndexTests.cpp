// The instance index: its window at month ends, rebuilds that replace it whole (and leave it
// untouched when any step fails), reads by day range and by start, the change observers, and
// an index that stays bounded (and keeps the other events) whatever rows the database holds.
#include "Records/TextLimits.h"
#include "Store/CalendarStore.h"
#include "Support/StoreFileTest.h"
#include "Support/TestTimes.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <thread>
#include <tuple>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

// Gives UTC midnight plus the time. Tests that use a local zone write their expected instants
// through this too, with the offset already taken off.
Instant indexUtc(int y, int m, int d, int h = 0, int mi = 0) {
    return Instant{date::sys_days{date::year{y} / m / d}} + std::chrono::hours{h} + std::chrono::minutes{mi};
}

// No id is set: the store assigns one on save, which is why tests that need the id keep the event
// that save() returns.
CalendarEvent indexEvent(std::string subject, Instant start, Instant end, bool allDay = false) {
    CalendarEvent e;
    e.subject = std::move(subject);
    e.start = start;
    e.end = end;
    e.allDay = allDay;
    e.eventTZ = "Etc/UTC";
    return e;
}

// Keeps the order of the rows, so comparing the result with a list checks the sort order of a read
// as well as its content.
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
    const auto berlin = test::berlin();
    // The 31 May case lands on 31 March, the day Berlin changes its clocks. Midnight comes before
    // the change at 02:00, so the start is still UTC+1: 30 March 23:00 UTC. The last case is 1
    // March locally though still 29 February in UTC, so its months are counted from 1 March.
    const struct {
        const char* name;
        Instant now;
        Instant start;
        Instant end;
    } cases[] = {
        {"15 March 2024 14:00", indexUtc(2024, 3, 15, 13), indexUtc(2024, 1, 14, 23),
         indexUtc(2025, 5, 14, 22)},
        {"31 May 2024 14:00", indexUtc(2024, 5, 31, 12), indexUtc(2024, 3, 30, 23),
         indexUtc(2025, 7, 30, 22)},
        {"31 December 2024: 31 October, then clamped to 28 February", indexUtc(2024, 12, 31, 13),
         indexUtc(2024, 10, 30, 23), indexUtc(2026, 2, 27, 23)},
        {"30 April 2024: clamped to 29 February of a leap year", indexUtc(2024, 4, 30, 8),
         indexUtc(2024, 2, 28, 23), indexUtc(2025, 6, 29, 22)},
        {"00:30 on 1 March 2024 is still 1 March", indexUtc(2024, 2, 29, 23, 30), indexUtc(2023, 12, 31, 23),
         indexUtc(2025, 4, 30, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone is passed in with the time, so the result depends neither on the machine's
        // clock nor on its zone.
        const auto window = CalendarStore::cacheWindow(c.now, berlin);
        EXPECT_EQ(window.start, c.start);
        EXPECT_EQ(window.end, c.end);
    }
}

// What is logged while the capture lives: the core logs to spdlog's default logger in tests.
class LogCapture {
public:
    // The sink writes into lines_ by reference, so lines_ has to be declared before it. The list
    // of sinks is changed without a lock, so make a capture while no other thread is logging.
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_)) {
        spdlog::default_logger()->sinks().push_back(sink_);
    }
    // Takes out its own sink, found by pointer, and leaves the others. It must happen before
    // lines_ is destroyed, as the logger would otherwise go on writing into a stream that is gone.
    ~LogCapture() {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    // A copy would share a sink that writes into the first object's stream, and both destructors
    // would try to remove it.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // A copy of the text so far; lines logged later need another call.
    std::string text() const { return lines_.str(); }

private:
    std::ostringstream lines_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Adds a counting observer and ready-made rebuild options to the store fixture. Tests reach the
// database in two ways: through `store`, as the program does, and through `raw`, which runs plain
// SQL on the same file to make states the store would not write or to look at the stored rows.
class InstanceIndexTest : public test::StoreFileTest {
protected:
    // Counts the calls of the observer below. Declared first, so it is already zero when the
    // observer is registered.
    int notified = 0;
    // The handle is kept so that a test can take the observer away again.
    std::uint64_t observer = store.addChangeObserver([this] { ++notified; });

    // The window is fixed to the year 2024 and does not depend on today's date. The emoji answers
    // to any activity type, so a row with one can be told from a row without.
    CalendarStore::RebuildOptions options() {
        CalendarStore::RebuildOptions o;
        o.window = {indexUtc(2024, 1, 1), indexUtc(2025, 1, 1)};
        o.emoji = [](const std::string&, const std::string& activityType) {
            return activityType.empty() ? std::string() : std::string("📞");
        };
        return o;
    }

    // The subject is copied and not moved, because it is read again for the normalised name that
    // user events are matched with.
    static HolidayInstance holiday(DayKey day, std::string subject) {
        return HolidayInstance{
            day.noonUTC(), subject, "🎉", "Testland", {HolidayInstance::normalize(subject)}};
    }

    // A small calendar around 15 March 2024 (UTC): timed rows that start the day before, end
    // at midnight or lie inside the day, an all-day row across it, and a holiday on it.
    std::int64_t rebuildSample() {
        // These plain saves write events but neither touch the index nor call the observer; the
        // rebuild at the end does both. It returns the number of rows, 6 events and 1 holiday.
        store.save(indexEvent("Overnight", indexUtc(2024, 3, 14, 20), indexUtc(2024, 3, 15, 10)));
        store.save(indexEvent("Trip", indexUtc(2024, 3, 14, 12), indexUtc(2024, 3, 16, 12), true));
        store.save(indexEvent("Ends at midnight", indexUtc(2024, 3, 14, 22), indexUtc(2024, 3, 15)));
        store.save(indexEvent("b Standup", indexUtc(2024, 3, 15, 9), indexUtc(2024, 3, 15, 9, 15)));
        store.save(indexEvent("A Standup", indexUtc(2024, 3, 15, 9), indexUtc(2024, 3, 15, 9, 15)));
        store.save(indexEvent("Early", indexUtc(2024, 3, 15, 8), indexUtc(2024, 3, 15, 8, 30)));
        return store.rebuildInstances(sampleOptions());
    }

    // Separate from rebuildSample() so that tests can repeat the rebuild with the same holiday and
    // compare the results.
    CalendarStore::RebuildOptions sampleOptions() {
        auto o = options();
        o.holidays = {holiday(DayKey{20240315}, "Ides of March")};
        return o;
    }
};

TEST_F(InstanceIndexTest, ReadsByDayRangeAndByStart) {
    // The observer's count is 1 after six saves and a rebuild, so the rebuild alone notified, and
    // did so once for the whole index.
    EXPECT_EQ(rebuildSample(), 7);
    EXPECT_EQ(notified, 1);

    // All-day rows come first, then timed rows by start. The two standups start together and are
    // ordered by subject, although "b Standup" was saved first. "Ends at midnight" is missing, as
    // its end at 00:00 on the 15th is exclusive.
    EXPECT_EQ(
        subjects(store.instances(DayKey{20240315}, DayKey{20240315})),
        (std::vector<std::string>{"Trip", "Ides of March", "Overnight", "Early", "A Standup", "b Standup"}));
    EXPECT_EQ(subjects(store.instances(DayKey{20240314}, DayKey{20240314})),
              (std::vector<std::string>{"Trip", "Overnight", "Ends at midnight"}));
    // The trip began two days before this range and is found because its last day, the 16th,
    // reaches into it. A read by start alone would miss it.
    EXPECT_EQ(subjects(store.instances(DayKey{20240316}, DayKey{20240320})),
              (std::vector<std::string>{"Trip"}));
    // The streaming read hands over the same rows in the same order.
    std::vector<EventInstance> visited;
    // The row is handed over as an rvalue, so a visitor can move it out and need not copy its
    // texts.
    store.visitInstances(DayKey{20240314}, DayKey{20240316},
                         [&visited](EventInstance&& row) { visited.push_back(std::move(row)); });
    EXPECT_EQ(visited, store.instances(DayKey{20240314}, DayKey{20240316}));
    EXPECT_EQ(visited.size(), 7u);

    // [from, to): a row starting exactly at `from` is in, one starting at `to` is out, and
    // the holiday at noon never is.
    EXPECT_EQ(subjects(store.instancesStartingFrom(indexUtc(2024, 3, 15, 8), indexUtc(2024, 3, 15, 9))),
              (std::vector<std::string>{"Early"}));
    // The two standups and "Early" remain. The trip covers the 15th but started on the 14th, and a
    // read by start does not return it.
    EXPECT_EQ(subjects(store.instancesStartingFrom(indexUtc(2024, 3, 15, 8), indexUtc(2024, 3, 16))).size(),
              3u);
}

// The reads a view makes to follow a change of a few events: their rows (by event, in groups
// of ids) and the counts and first rows of chosen days give what the range reads give of them;
// whether the index took every write is told until the next write.
TEST_F(InstanceIndexTest, ReadsOfChosenEventsAndDaysMatchTheRangeReads) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 20; ++i) {
        // One event a day from 1 to 20 March. The hour moves between 8 and 12 so that the starts
        // do not all agree.
        const Instant start = indexUtc(2024, 3, 1 + i, 8 + i % 5);
        // Every fourth event lasts 50 hours and so touches three days; even the latest start,
        // 12:00, ends at 14:00 two days later. The others stay within one day.
        const bool spans = i % 4 == 0;
        ids.push_back(store.save(indexEvent("Event " + std::to_string(i), start, start + (spans ? 50h : 1h))).id());
    }
    store.rebuildInstances(sampleOptions());
    EXPECT_TRUE(store.indexMatchesData());
    const DayKey from{20240305};
    const DayKey to{20240315};
    constexpr int reach = 3;
    std::vector<EventInstance> reaching;
    ASSERT_TRUE(store.visitInstancesReaching(from, to, reach,
                                             [&](EventInstance&& row) { reaching.push_back(std::move(row)); }));
    // The two reads may return the same rows in different orders, so both sides are sorted by row
    // id before they are compared.
    const auto byId = [](std::vector<EventInstance> rows) {
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return rows;
    };
    // The sizes cover no ids, a single one and all of them. 8 and 9 are neighbours in between, so
    // a read that splits the ids into groups is tried with an extra one left over.
    for (const std::size_t count : {0u, 1u, 8u, 9u, 20u}) {
        SCOPED_TRACE(count);
        const std::vector<std::int64_t> chosen(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
        std::vector<EventInstance> want;
        // The expected rows are picked from the range read, which makes that read the reference.
        // The holiday has event id 0 and so matches no chosen id.
        std::copy_if(reaching.begin(), reaching.end(), std::back_inserter(want), [&](const EventInstance& row) {
            return std::find(chosen.begin(), chosen.end(), row.eventId) != chosen.end();
        });
        std::vector<EventInstance> got;
        ASSERT_TRUE(store.visitEventInstancesReaching(chosen, from, to, reach,
                                                      [&](EventInstance&& row) { got.push_back(std::move(row)); }));
        EXPECT_EQ(byId(got), byId(want));
    }

    // Chosen days: their counts (each group once, all of it in the day totals) and first rows,
    // as the range read gives them for those days.
    const std::vector<DayKey> days{DayKey{20240305}, DayKey{20240306}, DayKey{20240315}};
    using Counts = std::map<DayKey, std::pair<int, int>>;
    // Reads the same facts in two ways, by chosen days or by the whole range, and gathers them in
    // the same maps so that they can be compared directly.
    const auto read = [&](bool chosenOnly) {
        Counts counts;
        std::map<DayKey, std::vector<std::string>> first;
        CalendarStore::DayRangeVisitor visitor;
        // Called once for a group of equal rows and not once for a day, so the numbers are added
        // up. A day seen for the first time starts at zero, as the map creates its pair.
        visitor.count = [&](DayCount&& count) {
            auto& [all, holidays] = counts[count.day];
            all += count.instances;
            holidays += count.isHoliday ? count.instances : 0;
        };
        visitor.spanning = [](EventInstance&&) {};
        // The return value says whether more rows of that day are wanted. It turns false at the
        // second row, so the maps hold the first two rows of a day and test the order as well.
        visitor.oneDay = [&](DayKey day, EventInstance&& row) {
            first[day].push_back(row.subject);
            return first[day].size() < 2;
        };
        const bool ok = chosenOnly ? store.visitDays(days, days, visitor)
                                   : store.visitDayRange(from, to, reach, days, visitor);
        EXPECT_TRUE(ok);
        if (!chosenOnly) {
            // The range read counts the days in between too. They are removed, or the maps could
            // not be equal; the first rows need no such step, since both reads were given the same
            // list of days for them.
            std::erase_if(counts, [&](const auto& entry) {
                return std::find(days.begin(), days.end(), entry.first) == days.end();
            });
        }
        return std::pair(counts, first);
    };
    const auto [counts, first] = read(true);
    EXPECT_EQ(counts, read(false).first);
    EXPECT_EQ(first, read(false).second);
    // The event is the one starting on the 15th. Event 12 also reaches that day, running from 13
    // March 10:00 to 15 March 12:00, but a row over several days goes to the `spanning` callback
    // and is not in these counts.
    EXPECT_EQ(counts.at(DayKey{20240315}), std::pair(2, 1)) << "an event and the holiday";
    Counts totals;
    ASSERT_TRUE(store.visitDayTotals(from, to, [&](DayKey day, int all, int holidays) {
        totals[day] = {all, holidays};
    }));
    for (const auto& [day, count] : counts) {
        // The totals follow the same rule as the counts, so events over several days are left out
        // of both.
        EXPECT_EQ(totals.at(day), count);
    }

    // Saved without asking the index to follow, so from here on the index is behind the data until
    // the next rebuild.
    store.save(indexEvent("Written after", indexUtc(2024, 3, 7, 9), indexUtc(2024, 3, 7, 10)));
    EXPECT_FALSE(store.indexMatchesData());
    store.rebuildInstances(sampleOptions());
    EXPECT_TRUE(store.indexMatchesData());
}

// The menu-bar extra's next events: rows starting from an hour ago, holidays left out, the first
// ones by start that have not ended or are all-day today.
TEST_F(InstanceIndexTest, UpcomingKeepsTheFirstNotEndedOrAllDayToday) {
    // The calendar is empty, so this leaves an index with no rows and the ones inserted below are
    // all there is.
    store.rebuildInstances(options());
    const Instant now = indexUtc(2024, 3, 20, 12);
    const auto ms = [](Instant t) { return std::to_string(millisSinceEpoch(t)); };
    // Each row sits next to one edge, and its subject says which. The range is 20 March 11:00 to 3
    // April 12:00: 10:59 is just too early, 3 April 11:59 just inside and 12:00 just outside.
    // "Ends now" ends exactly at `now` and counts as ended.
    const struct {
        const char* subject;
        Instant start, end;
        int displayDay;
        bool allDay, holiday;
    } rows[] = {
        {"Holiday", indexUtc(2024, 3, 20, 11, 30), indexUtc(2024, 3, 20, 12, 30), 20240320, false, true},
        {"Ends now", indexUtc(2024, 3, 20, 11, 10), now, 20240320, false, false},
        {"All day, ended", indexUtc(2024, 3, 20, 11), indexUtc(2024, 3, 20, 11, 59), 20240320, true, false},
        {"All day yesterday", indexUtc(2024, 3, 20, 11, 5), indexUtc(2024, 3, 20, 11, 58), 20240319, true,
         false},
        {"Started too early", indexUtc(2024, 3, 20, 10, 59), indexUtc(2024, 3, 20, 13), 20240320, false,
         false},
        {"Running", indexUtc(2024, 3, 20, 11, 30), indexUtc(2024, 3, 20, 13), 20240320, false, false},
        {"Next", indexUtc(2024, 3, 20, 13), indexUtc(2024, 3, 20, 14), 20240320, false, false},
        {"In two weeks", indexUtc(2024, 4, 3, 11, 59), indexUtc(2024, 4, 3, 13), 20240403, false, false},
        {"Past two weeks", indexUtc(2024, 4, 3, 12), indexUtc(2024, 4, 3, 13), 20240403, false, false},
    };
    for (const auto& row : rows) {
        // The rows go straight into the index table because the builder would not make some of
        // them, such as an all-day row that starts at 11:00. Subjects are pasted between single
        // quotes, so they cannot hold an apostrophe.
        raw.exec("INSERT INTO internal_events (startUTC, endUTC, displayDay, lastDay, subject, isAllDay, "
                 "isHoliday) VALUES (" +
                 ms(row.start) + ", " + ms(row.end) + ", " + std::to_string(row.displayDay) + ", " +
                 std::to_string(row.displayDay) + ", '" + row.subject + "', " + (row.allDay ? "1" : "0") +
                 ", " + (row.holiday ? "1" : "0") + ")");
    }
    const Instant from = now - 1h;
    const Instant to = now + std::chrono::hours{24 * 14};
    // Rows that are passed over must not use up the limit: three rows come back although "Ends
    // now" and "All day yesterday" start before "Running". "All day, ended" is kept for its
    // display day although its end has passed.
    EXPECT_EQ(subjects(store.upcomingInstances(from, to, now, DayKey{20240320}, 3)),
              (std::vector<std::string>{"All day, ended", "Running", "Next"}));
    EXPECT_EQ(subjects(store.upcomingInstances(from, to, now, DayKey{20240320}, 10)),
              (std::vector<std::string>{"All day, ended", "Running", "Next", "In two weeks"}));
    // The rows that start in the range, whatever their end, as the alarms read them.
    EXPECT_EQ(subjects(store.instancesStartingFrom(from, to)),
              (std::vector<std::string>{"All day, ended", "All day yesterday", "Ends now", "Running", "Next",
                                        "In two weeks"}));
}

// The alarm scheduler's read: the rows with an alarm that start in the range, by start, each
// with its event's minutes and its occurrence's stored state (another occurrence's state is not
// taken); rows without an alarm, holidays and rows of events gone since the rebuild are left out.
TEST_F(InstanceIndexTest, AlarmRowsCarryTheirMinutesAndStates) {
    CalendarEvent daily = indexEvent("Standup", indexUtc(2024, 3, 14, 9), indexUtc(2024, 3, 14, 9, 15));
    // Occurrences on 14, 15, 16 and 17 March at 09:00. The range read below holds the middle two.
    daily.rrule = "FREQ=DAILY;COUNT=4";
    daily.alarmMins = 10;
    daily = store.save(daily);
    CalendarEvent call = indexEvent("Call", indexUtc(2024, 3, 15, 8), indexUtc(2024, 3, 15, 8, 30));
    // An alarm at the start itself; it has to be told apart from having no alarm.
    call.alarmMins = 0;
    call = store.save(call);
    CalendarEvent gone = indexEvent("Gone", indexUtc(2024, 3, 15, 7), indexUtc(2024, 3, 15, 8));
    gone.alarmMins = 5;
    gone = store.save(gone);
    // Keeps the default of no alarm, so its row is in the index and must be left out of the read.
    store.save(indexEvent("Quiet", indexUtc(2024, 3, 15, 10), indexUtc(2024, 3, 15, 11)));
    auto o = options();
    o.holidays = {holiday(DayKey{20240315}, "Feast")};
    store.rebuildInstances(o);
    // Done after the rebuild, so the index still holds the row while its event is gone. The read
    // has to notice that, since the minutes come from the event and not from the index.
    store.purge({gone.id()});
    // The state belongs to one occurrence, named by its start at 09:00. The alarm fires at 08:50,
    // ten minutes earlier, and is put off until 09:05.
    store.setAlarmState(daily.id(), indexUtc(2024, 3, 15, 9), indexUtc(2024, 3, 15, 8, 50),
                        AlarmRecord::State::snoozed, indexUtc(2024, 3, 15, 9, 5));
    // Another occurrence of the same event with another state. If states were looked up by event
    // alone, both rows would come back alike.
    store.setAlarmState(daily.id(), indexUtc(2024, 3, 16, 9), indexUtc(2024, 3, 16, 8, 50),
                        AlarmRecord::State::dismissed, std::nullopt);

    const auto rows = store.alarmRows(indexUtc(2024, 3, 15), indexUtc(2024, 3, 17));
    // The rows are reduced to the fields in question, so the comparison does not depend on the
    // other columns. A missing record becomes an empty state.
    std::vector<std::tuple<std::string, Instant, int, std::optional<AlarmRecord::State>>> got;
    for (const CalendarStore::AlarmRow& row : rows) {
        got.emplace_back(row.instance.subject, row.instance.start, row.alarmMins,
                         row.record ? std::optional(row.record->state) : std::nullopt);
    }
    using State = AlarmRecord::State;
    EXPECT_EQ(got, (decltype(got){
                       {"Call", indexUtc(2024, 3, 15, 8), 0, std::nullopt},
                       {"Standup", indexUtc(2024, 3, 15, 9), 10, State::snoozed},
                       {"Standup", indexUtc(2024, 3, 16, 9), 10, State::dismissed},
                   }));
    ASSERT_EQ(rows.size(), 3u);
    // Rows are in order of start, so index 1 is the standup of the 15th. value() throws if the
    // record is missing, which fails the test instead of reading nothing.
    EXPECT_EQ(rows[1].record.value().snoozeUntil, indexUtc(2024, 3, 15, 9, 5));
    // The series ended on the 17th, so the range is empty and so is the result.
    EXPECT_TRUE(store.alarmRows(indexUtc(2024, 3, 18), indexUtc(2024, 3, 19)).empty());
}

TEST_F(InstanceIndexTest, RowsRoundTripAndIdsRestartAfterEachRebuild) {
    auto call = indexEvent("Call Ann", indexUtc(2024, 3, 15, 9), indexUtc(2024, 3, 15, 9, 30));
    call.categories = {"Home", "Work"};
    call.colorInt = 0xFF4A90D9;
    call.activityType = "Call";
    call.contacts = "Ann";
    call.location = "Office";
    call.alarmMins = 5;
    call.isPrivate = true;
    call.rrule = "FREQ=DAILY;COUNT=2";
    call = store.save(call);

    // Rebuilt twice so that ids which went on counting would show: the rows would then be 3 and 4
    // instead of 1 and 2.
    EXPECT_EQ(store.rebuildInstances(options()), 2);
    EXPECT_EQ(store.rebuildInstances(options()), 2);
    const auto rows = store.instancesStartingFrom(indexUtc(2024, 1, 1), indexUtc(2025, 1, 1));
    ASSERT_EQ(rows.size(), 2u);
    // Filled in by hand and compared as a whole, so a column that is lost or swapped on its way
    // through the database fails here. A new field of a row needs its expected value added if this
    // event sets it.
    EventInstance expected;
    expected.id = 1;
    expected.eventId = call.id();
    expected.start = indexUtc(2024, 3, 15, 9);
    expected.end = indexUtc(2024, 3, 15, 9, 30);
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
    // The categories share one column, joined by a tab, so the tab separates names and cannot be
    // part of one.
    EXPECT_EQ(raw.text("SELECT multiCategory FROM internal_events WHERE id = 1"), "Home\tWork");
    // The colour is above the largest signed 32-bit number. It has to be stored as a positive
    // 64-bit integer; a detour through a signed int would make it negative.
    EXPECT_EQ(raw.integer("SELECT colorInt FROM internal_events WHERE id = 1"), 0xFF4A90D9LL);

    // A row written by an older build: empty category pieces, NULL colour and source.
    raw.exec("INSERT INTO internal_events (startUTC, displayDay, lastDay, subject, multiCategory, colorInt, "
             "sourceId) "
             "VALUES (1710720000000, 20240318, 20240318, 'Old', 'Home\t\tWork', NULL, NULL)");
    const auto old = store.instances(DayKey{20240318}, DayKey{20240318});
    ASSERT_EQ(old.size(), 1u);
    // The empty piece between the two tabs is dropped and does not become a category with an empty
    // name.
    EXPECT_EQ(old[0].categories, (std::vector<std::string>{"Home", "Work"}));
    EXPECT_FALSE(old[0].colorInt);
    // A row without a source is read as "local", so views need not handle a missing source.
    EXPECT_EQ(old[0].sourceId, "local");
}

TEST_F(InstanceIndexTest, AllDayRowsCoverTheirDaysInEveryZone) {
    // Stored 3rd to 5th at noon UTC; timed 23:00 to 01:00 UTC across the 4th/5th.
    store.save(indexEvent("Festival", indexUtc(2024, 3, 3, 12), indexUtc(2024, 3, 5, 12), true));
    // The display day of this event depends on the zone, while that of the festival must not.
    store.save(indexEvent("Late", indexUtc(2024, 3, 4, 23), indexUtc(2024, 3, 5, 1)));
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
        // Each pass replaces the index made for the zone before it, as the display days are stored
        // in the rows and belong to one zone.
        store.rebuildInstances(o);
        EXPECT_EQ(subjects(store.instances(DayKey{20240305}, DayKey{20240305})), c.on5th);
        // The festival ends at noon UTC on the 5th, 02:00 on the 6th on Kiritimati. An empty 6th
        // shows that its last day was not converted.
        EXPECT_EQ(subjects(store.instances(DayKey{20240306}, DayKey{20240306})), c.on6th);
        EXPECT_EQ(subjects(store.instances(DayKey{20240303}, DayKey{20240303})),
                  (std::vector<std::string>{"Festival"}));
    }
}

TEST_F(InstanceIndexTest, SourcesCalendarsAndCategoriesDecideVisibilityAndColour) {
    auto work = indexEvent("Work thing", indexUtc(2024, 3, 15, 9), indexUtc(2024, 3, 15, 10));
    work.sourceId = "ews";
    work.calendarRemoteId = "work";
    work.categories = {"Broken"};
    // Differs from the first event in its subject and calendar alone, so its absence can be due to
    // the calendar.
    auto hidden = work;
    hidden.subject = "Hidden thing";
    hidden.calendarRemoteId = "private";
    // Without a category the colour has to come from the calendar.
    auto plain = work;
    plain.subject = "Plain thing";
    plain.categories = {};
    // The events are stored before their source and calendars exist. That is fine here, since
    // visibility is decided at the rebuild.
    store.saveAll({work, hidden, plain});
    raw.exec("INSERT INTO source (id, kind, displayName, enabled) VALUES ('ews', 'exchange', 'Work', 1)");
    // 4294901760 is 0xFFFF0000, opaque red. The second calendar has NULL for `included`, neither
    // yes nor no.
    raw.exec("INSERT INTO source_calendar (id, sourceId, remoteId, name, colorInt, included) VALUES "
             "('ews|work', 'ews', 'work', 'Work', 4294901760, 1), ('ews|private', 'ews', 'private', 'P', "
             "NULL, NULL)");
    // The name is lower case while the event says "Broken", so the match has to ignore case for
    // the bad colour to be met at all.
    raw.exec("INSERT INTO categories (name, color, colorIndex) VALUES ('broken', 'not a colour', 0)");

    store.rebuildInstances(options());
    auto rows = store.instances(DayKey{20240315}, DayKey{20240315});
    ASSERT_EQ(subjects(rows), (std::vector<std::string>{"Plain thing", "Work thing"}))
        << "a NULL `included` hides the calendar";
    EXPECT_EQ(rows[0].colorInt, 0xFFFF0000u) << "the calendar's colour";
    // The category was found, so the search stops there: the result is the default blue and not
    // the calendar's red.
    EXPECT_EQ(rows[1].colorInt, 0xFF4A90D9u) << "a bad category colour draws in the default blue";

    // The events and calendars stay in the database; switching off the source is enough to leave
    // their rows out of the next rebuild.
    raw.exec("UPDATE source SET enabled = 0 WHERE id = 'ews'");
    store.rebuildInstances(options());
    EXPECT_TRUE(store.instances(DayKey{20240315}, DayKey{20240315}).empty());
}

// Beyond the window each expansion builds from the database as it is: what it read for the last
// call serves the next only while no write the index is made from came, whichever connection
// wrote it.
TEST_F(InstanceIndexTest, AnExpansionBuildsFromEveryWriteBeforeIt) {
    // The year 2030 lies outside the 2024 window of options(), so the index holds no row of this
    // event and the result can come only from the expansion.
    auto work = indexEvent("Work thing", indexUtc(2030, 3, 15, 9), indexUtc(2030, 3, 15, 10));
    work.sourceId = "ews";
    work.calendarRemoteId = "work";
    work.categories = {"Tea"};
    work = store.save(work);
    raw.exec("INSERT INTO source (id, kind, displayName, enabled) VALUES ('ews', 'exchange', 'Work', 1)");
    raw.exec("INSERT INTO source_calendar (id, sourceId, remoteId, name, colorInt, included) VALUES "
             "('ews|work', 'ews', 'work', 'Work', 4294901760, 1)");
    raw.exec("INSERT INTO categories (name, color, colorIndex) VALUES ('tea', '#00FF00', 0)");
    store.rebuildInstances(options()); // sets up the count of writes
    const DayKey day{20300315};
    // Each use runs a new expansion. The first call may keep what it read, so the calls after it
    // are the ones that could return something out of date.
    const auto expanded = [&] { return store.instancesExpanded(day, day, options()); };
    ASSERT_EQ(subjects(expanded()), (std::vector<std::string>{"Work thing"}));
    // The category's green wins over the calendar's red, and the six digits of the text become an
    // opaque colour.
    ASSERT_EQ(expanded().at(0).colorInt, 0xFF00FF00u);

    // The writes build on each other and run in this order: the blue of the first is expected by
    // all that follow, and "its calendar back" undoes the one before it. Some go through the store
    // and others through the second connection, because both have to be noticed.
    const struct {
        const char* write;
        std::function<void()> apply;
        std::vector<std::string> subjects;
        std::uint32_t color;
    } writes[] = {
        {"a category's colour",
         [&] { raw.exec("UPDATE categories SET color = '#0000FF'"); },
         {"Work thing"},
         0xFF0000FFu},
        {"the event renamed by the store",
         [&] {
             work.subject = "Renamed";
             work = store.save(work);
         },
         {"Renamed"},
         0xFF0000FFu},
        {"the event renamed by another connection",
         [&] { raw.exec("UPDATE calendar SET subject = 'Again'"); },
         {"Again"},
         0xFF0000FFu},
        {"its calendar left out", [&] { raw.exec("UPDATE source_calendar SET included = 0"); }, {}, 0},
        {"its calendar back",
         [&] { raw.exec("UPDATE source_calendar SET included = 1"); },
         {"Again"},
         0xFF0000FFu},
        {"its source off", [&] { raw.exec("UPDATE source SET enabled = 0"); }, {}, 0},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.write);
        write.apply();
        const std::vector<EventInstance> rows = expanded();
        EXPECT_EQ(subjects(rows), write.subjects);
        // With no rows there is no colour to compare, so the 0 in those cases is a mere
        // placeholder.
        if (!rows.empty()) {
            EXPECT_EQ(rows.front().colorInt, write.color);
        }
    }
}

TEST_F(InstanceIndexTest, AnEmptyRebuildEmptiesTheIndexAndStillNotifies) {
    rebuildSample();
    // Deletes through the other connection, so the store's own bookkeeping does not see it; the
    // rebuild must read the table again.
    raw.exec("DELETE FROM calendar");
    EXPECT_EQ(store.rebuildInstances(options()), 0);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM internal_events"), 0);
    // One call for the sample and one for the empty rebuild. Views have to hear of an index that
    // became empty, or they would go on showing its old rows.
    EXPECT_EQ(notified, 2);

    // After this the rebuild below must leave the count at 2.
    store.removeChangeObserver(observer);
    store.rebuildInstances(options());
    EXPECT_EQ(notified, 2);
}

TEST_F(InstanceIndexTest, AFailedRebuildKeepsTheOldIndexAndNotifiesNobody) {
    ASSERT_EQ(rebuildSample(), 7);
    const auto before = store.instances(DayKey{20240101}, DayKey{20241231});
    ASSERT_EQ(before.size(), 7u);
    // Stored but not yet in the index. A rebuild that wrongly got through would show it as an
    // eighth row, so the comparison with `before` can tell success from failure.
    store.save(indexEvent("New", indexUtc(2024, 3, 15, 11), indexUtc(2024, 3, 15, 12)));

    // The failing step and how to bring it about.
    const struct {
        const char* name;
        // The number given to setRebuildWriteFault counts the writes of a rebuild: 1 is the
        // DELETE, 2 to 9 are the eight INSERTs and 10 is the COMMIT. The third INSERT is therefore
        // 4. Another row in the sample would move the COMMIT to 11. Zero turns the fault off.
        std::function<void()> breakIt;
        std::function<void()> repair;
    } cases[] = {
        {"the DELETE", [&] { store.setRebuildWriteFault(1); }, [&] { store.setRebuildWriteFault(0); }},
        {"the third INSERT", [&] { store.setRebuildWriteFault(4); }, [&] { store.setRebuildWriteFault(0); }},
        {"the COMMIT (after all 8 rows)", [&] { store.setRebuildWriteFault(10); },
         [&] { store.setRebuildWriteFault(0); }},
        {"an INSERT refused by the database",
         [&] {
             // The trigger lets the other rows in and stops at the new event, so the failure comes
             // from SQLite itself in the middle of the writing.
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
        // Runs before the checks so that the next case starts from a working database even if one
        // of them fails.
        c.repair();
        // Compares whole rows with their ids, so an index that was deleted and written again with
        // the same content would be seen as well as a half-written one.
        EXPECT_EQ(store.instances(DayKey{20240101}, DayKey{20241231}), before);
        EXPECT_EQ(notified, 1);
    }

    // Nothing was left half-done: the next rebuild works and writes the new event.
    EXPECT_EQ(store.rebuildInstances(sampleOptions()), 8);
    EXPECT_EQ(notified, 2);
}

// The views read through a connection of their own: while a rebuild holds the store, they get
// the index of the last commit at once, and the new one as soon as it is committed.
TEST_F(InstanceIndexTest, ViewsReadTheCommittedIndexWhileARebuildRuns) {
    ASSERT_EQ(rebuildSample(), 7);
    const auto before = store.instances(DayKey{20240101}, DayKey{20241231});
    auto call = indexEvent("Call Ann", indexUtc(2024, 3, 15, 9), indexUtc(2024, 3, 15, 9, 30));
    call.activityType = "Call";
    // Committed before the rebuild starts, so it is in the event table but not yet in the index.
    // The checks below use this difference.
    store.save(call);

    std::mutex gate;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    int asked = 0;
    auto options = sampleOptions();
    // The rebuild asks this as it goes along. Here it serves to hold it at a known point: the
    // third call reports that it is inside and then waits to be released. It returns false
    // throughout, so the rebuild is delayed but not stopped.
    options.stopRequested = [&] {
        if (++asked < 3) {
            return false; // held at the second row, inside the rebuild's transaction
        }
        std::unique_lock lock(gate);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return false;
    };
    // The thread uses the locals above by reference, so it has to be joined before this function
    // returns.
    std::thread rebuild([&] { store.rebuildInstances(options); });
    {
        std::unique_lock lock(gate);
        // Waits for the flag and not for a bare signal, so it does not matter whether the rebuild
        // got there before this wait began.
        changed.wait(lock, [&] { return inside; });
    }

    // Read on another thread, so a read that waits for the rebuild fails here instead of hanging.
    auto reads = std::async(std::launch::async, [&] {
        // Two reads of the index and one of the events. A single read that waits for the store's
        // rebuild is enough to hold up the whole tuple.
        return std::make_tuple(
            store.instances(DayKey{20240101}, DayKey{20241231}),
            store.instancesStartingFrom(indexUtc(2024, 3, 15), indexUtc(2024, 3, 16)).size(),
            store.openCalls(indexUtc(2024, 3, 16), indexUtc(2024, 3, 1)).size());
    });
    // The outcome is only noted here. The rebuild has to be released whether or not the reads came
    // back, or the join below would wait for good.
    const bool answered = reads.wait_for(std::chrono::seconds{10}) == std::future_status::ready;
    {
        std::lock_guard lock(gate);
        release = true;
    }
    changed.notify_all();
    // Comes before the ASSERT, because a failing ASSERT leaves the function and destroying a
    // thread that is not joined ends the process.
    rebuild.join();
    ASSERT_TRUE(answered) << "a view's read waited for the rebuild";
    const auto [during, starting, calls] = reads.get();
    EXPECT_EQ(during, before);
    // "Early" and the two standups. The call at 09:00 on the same day is not among them, as the
    // rebuild that adds it is not committed.
    EXPECT_EQ(starting, 3u);
    // Open calls come from the event table and not from the index, so the saved call is there
    // although the index does not know it.
    EXPECT_EQ(calls, 1u) << "committed events are seen at once";

    // The same read after the commit returns the new row too, so the reading connection is not
    // stuck with its old view of the database.
    EXPECT_EQ(store.instances(DayKey{20240101}, DayKey{20241231}).size(), 8u);
    EXPECT_EQ(notified, 2);
}

TEST_F(InstanceIndexTest, AStoppedRebuildKeepsTheOldIndexAndNotifiesNobody) {
    ASSERT_EQ(rebuildSample(), 7);
    const auto before = store.instances(DayKey{20240101}, DayKey{20241231});
    store.save(indexEvent("New", indexUtc(2024, 3, 15, 11), indexUtc(2024, 3, 15, 12)));

    // The number of times the rebuild is allowed to go on. 0 stops it at the first question, 3
    // some way into its work, where rows may already have been written and must be taken back.
    for (const int answersBeforeStop : {0, 1, 3}) {
        SCOPED_TRACE(answersBeforeStop);
        int asked = 0;
        auto options = sampleOptions();
        // The counter goes up after the comparison: with 1, the first question gets false and the
        // second true.
        options.stopRequested = [&] { return asked++ >= answersBeforeStop; };
        // A stop has its own exception type, so callers can tell it from a database error.
        EXPECT_THROW(store.rebuildInstances(options), CalendarStore::RebuildStopped);
        EXPECT_EQ(store.instances(DayKey{20240101}, DayKey{20241231}), before);
        EXPECT_EQ(notified, 1);
    }
    EXPECT_EQ(store.rebuildInstances(sampleOptions()), 8);
}

// The rows a database can hold must not flood the index: a daily event lasting from year 1 to
// 2027 once gave 200,000 rows covering every day (gigabytes, nothing drawn), five of them twice
// that, and 10,000 junk rows 80 million rows and a rebuild that did not end. The index stays
// within its limits, the cut events are logged by id, and the other events are all there.
TEST_F(InstanceIndexTest, JunkRowsLeaveABoundedIndexAndTheOtherEvents) {
    // An occurrence begins on each day from year 1 and lasts until about two thousand years later,
    // so a huge number of them overlap the 2024 window.
    const auto flood = [](int i) {
        auto e = indexEvent("Flood " + std::to_string(i), indexUtc(1, 1, 1, 9), indexUtc(2027, 1, 1, 9));
        e.rrule = "FREQ=DAILY";
        return e;
    };
    const auto floods = [&](int count) {
        std::vector<CalendarEvent> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(flood(i));
        }
        return out;
    };
    // Seven kinds of junk, a thousand of each (floods making up the rest); the two whose every
    // row spends a whole work budget a hundred each, so the test stays quick.
    const auto junk = [&] {
        // Builds "1" followed by a thousand ",1", a list of 1001 equal positions for the costly
        // rule below.
        std::string positions = "1";
        for (int i = 0; i < 1000; ++i) {
            positions += ",1";
        }
        std::vector<CalendarEvent> out;
        for (int i = 0; i < 10000; ++i) {
            auto e = flood(i);
            // Each row starts as a flood and the last digit of its number turns it into one kind
            // of junk. Digits 0 to 3 change nothing, so the first row, number 0, is a plain flood;
            // the log check relies on that.
            switch (i % 10) {
            case 4: // far outside the calendar's years
                // The offset i keeps the instants different from row to row while they stay near
                // the two ends of the 64-bit range, and the end lies before the start.
                e.start = instantFromMillis(INT64_MAX - i);
                e.end = instantFromMillis(INT64_MIN + i);
                break;
            case 5: // year 99,999
                e.start = e.end = instantFromMillis(3093496444800000LL + i);
                break;
            case 6: // a rule that costs without end
                // Lets 6, 106, 206 and so on through, one hundred rows in all. The other rows with
                // this digit stay plain floods.
                if (i % 100 != 6) {
                    break;
                }
                e.rrule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=" + positions + ";COUNT=2000000000";
                // An ordinary length of one hour, so the cost of this row comes from its rule and
                // not from its duration.
                e.end = e.start + 1h;
                break;
            case 7: // hundreds of custom dates in the window
                // The rule is removed so that the custom dates are the only source of occurrences.
                // There are 300 of them from 1 January 2024, all inside the window, while the
                // limit of this case is 10 rows for an event.
                e.rrule.clear();
                e.end = e.start + 1h;
                for (int day = 0; day < 300; ++day) {
                    e.customDates.push_back(DayKey{20240101}.adding(day).text());
                }
                break;
            case 8: // a zone nobody knows, a negative length
                e.eventTZ = "Nowhere/Junk";
                e.start = indexUtc(2020, 1, 1, 9);
                // The end is a day before the start and the daily rule stays, so the negative
                // length meets a series that does reach the window.
                e.end = e.start - 24h;
                break;
            case 9: // filters that never match, counted from year 1
                if (i % 100 != 9) {
                    break;
                }
                // 30 February does not exist, so no day matches and the count of 5 is not reached.
                // The search has to be ended by a budget and cannot wait for a result.
                e.rrule = "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;COUNT=5";
                break;
            default: // 0...3: the flood itself
                break;
            }
            out.push_back(std::move(e));
        }
        return out;
    };
    const struct {
        const char* name;
        // A function and not a list, so the 10,000 events of the last case are made when that case
        // runs.
        std::function<std::vector<CalendarEvent>()> rows;
        InstanceLimits limits;
        // The 7 is the number of rows of the ordinary events below: one dentist, five book clubs
        // and one birthday. They come on top of what the floods may take.
        std::int64_t maxRows;
        const char* logged; // what the log says of the first junk row
    } cases[] = {
        {"a daily event from year 1 to 2027",
         [&] { return floods(1); },
         {},
         1000 + 7,
         "has more than 1000 occurrences in the window; its first 1000 are shown"},
        {"five of them",
         [&] { return floods(5); },
         {},
         5 * 1000 + 7,
         "has more than 1000 occurrences in the window; its first 1000 are shown"},
        {"10,000 junk rows (in a small index)", junk, {10, 50000}, 50000, "the index is full (50000 rows)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the events of the case before. The index need not be cleared, as the rebuild
        // replaces it.
        raw.exec("DELETE FROM calendar");
        const auto saved = store.saveAll(c.rows());
        // The ordinary events are saved after the junk, so an index filled in the order of the ids
        // would have no room left for them.
        const auto once =
            store.save(indexEvent("Dentist", indexUtc(2024, 5, 2, 14), indexUtc(2024, 5, 2, 15)));
        auto monthly = indexEvent("Book club", indexUtc(2024, 1, 10, 18), indexUtc(2024, 1, 10, 20));
        // 10 January to 10 May, five rows; the last of them is looked for by its day further down.
        monthly.rrule = "FREQ=MONTHLY;COUNT=5";
        monthly = store.save(monthly);
        const auto birthday =
            store.save(indexEvent("Birthday", indexUtc(2024, 7, 20, 12), indexUtc(2024, 7, 20, 12), true));

        // Made after the saves, so the text holds what the rebuild logs and nothing from writing
        // the junk.
        LogCapture log;
        // The options are made by a lambda that is called on the spot, because one field has to be
        // changed and the limits differ from case to case.
        const std::int64_t written = store.rebuildInstances([&] {
            auto o = options();
            o.limits = c.limits;
            return o;
        }());
        EXPECT_LE(written, c.maxRows);
        // The number returned has to be the number of rows stored, also when rows were cut.
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM internal_events"), written);
        for (const auto& [id, rows] :
             {std::pair{once.id(), 1}, std::pair{monthly.id(), 5}, std::pair{birthday.id(), 1}}) {
            // Counted in the table and not through a read, so the check does not depend on the
            // days the rows are shown on.
            EXPECT_EQ(
                raw.integer("SELECT COUNT(*) FROM internal_events WHERE eventId = " + std::to_string(id)),
                rows)
                << "event " << id;
        }
        const auto onDay = [&](std::int32_t day) {
            return subjects(store.instances(DayKey{day}, DayKey{day}));
        };
        for (const auto& [day, subject] : {std::pair{20240502, "Dentist"}, std::pair{20240510, "Book club"},
                                           std::pair{20240720, "Birthday"}}) {
            // The day also shows flood rows, so the event is searched for instead of comparing the
            // whole list.
            const auto shown = onDay(day);
            EXPECT_NE(std::find(shown.begin(), shown.end(), subject), shown.end()) << subject;
        }
        // The space after the id matters: without it, a message on event 12 would pass as one on
        // event 1.
        EXPECT_NE(log.text().find("event " + std::to_string(saved.front().id()) + " "), std::string::npos)
            << log.text();
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
}

// Texts are copied into every row of an event: a daily event with a 10 MB subject once grew
// the database to 4.5 GB. Each row copies at most the index length of each text.
TEST_F(InstanceIndexTest, RowsCopyBoundedTexts) {
    // Plain ASCII, so one character is one byte. SQLite's LENGTH counts characters of a text, and
    // the comparisons with byte limits below hold for that reason.
    auto daily = indexEvent(std::string(10'000'000, 's'), indexUtc(2024, 1, 1, 9), indexUtc(2024, 1, 1, 10));
    daily.rrule = "FREQ=DAILY";
    daily.location = std::string(1'000'000, 'l');
    daily.contacts = std::string(1'000'000, 'c');
    store.save(daily);

    // The event runs daily from 1 January through the leap year. Uncut, 366 copies of its 12 MB of
    // text would come to more than 4 GB.
    EXPECT_EQ(store.rebuildInstances(options()), 366);
    EXPECT_EQ(raw.integer("SELECT MAX(LENGTH(subject)) FROM internal_events"),
              static_cast<std::int64_t>(textLimits::indexSubjectBytes));
    EXPECT_EQ(raw.integer("SELECT MAX(LENGTH(location)) FROM internal_events"),
              static_cast<std::int64_t>(textLimits::indexLocationBytes));
    EXPECT_EQ(raw.integer("SELECT MAX(LENGTH(contacts)) FROM internal_events"),
              static_cast<std::int64_t>(textLimits::indexContactsBytes));
    // Moves the pages waiting in the write-ahead log into the database file, so that the size
    // measured next is the size of everything.
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_LT(std::filesystem::file_size(path), 20'000'000u) << "the event's own 12 MB and a small index";
}

// Only a damaged file holds index rows outside the years 1...9999; reads skip them, so no view
// does calendar arithmetic on them.
TEST_F(InstanceIndexTest, ReadsSkipRowsOutsideTheSupportedYears) {
    rebuildSample();
    // Each row is damaged in its own way: both ends at the 64-bit limit, a good start with an
    // impossible end, and a start in year 99,999. They share the display day 15 March so that the
    // read of that day comes across all three.
    raw.exec("INSERT INTO internal_events (startUTC, endUTC, displayDay, lastDay, subject) VALUES "
             "(9223372036854775807, 9223372036854775807, 20240315, 20240315, 'Far'), "
             "(1710489600000, -9223372036854775808, 20240315, 20240315, 'Backwards'), "
             "(3093496444800000, 3093496444800000, 20240315, 20240315, 'Year 99999')");
    LogCapture log;
    const auto day = subjects(store.instances(DayKey{20240315}, DayKey{20240315}));
    // The same six rows as without the damage, so skipping a row does not end the read.
    EXPECT_EQ(day, (std::vector<std::string>{"Trip", "Ides of March", "Overnight", "Early", "A Standup",
                                             "b Standup"}));
    // The range ends at the largest possible instant, so "Backwards" at 08:00 and "Year 99999" lie
    // inside it and have to be skipped for their dates. "Early" and the two standups remain.
    EXPECT_EQ(store.instancesStartingFrom(indexUtc(2024, 3, 15), instantFromMillis(INT64_MAX)).size(), 3u);
    EXPECT_NE(log.text().find("3 rows dated outside the years 1...9999 were skipped"), std::string::npos)
        << log.text();
}

} // namespace
} // namespace harbinet

namespace harbinet {
namespace {

// Every row of the index without its id, in one order: rows made again by an update take new ids.
std::vector<EventInstance> wholeIndex(CalendarStore& store) {
    // The keys stand for 1 January of year 1 and 31 December 9999, the whole range of days a read
    // accepts.
    auto rows = store.instances(DayKey{10101}, DayKey{99991231});
    for (auto& row : rows) {
        row.id = 0;
    }
    // The fields separate the rows of one event by start and the holidays, which share event id 0,
    // by start and subject. The order has to be the same for equal sets of rows, or two equal
    // indexes would compare as different.
    std::sort(rows.begin(), rows.end(), [](const EventInstance& a, const EventInstance& b) {
        return std::tuple(a.eventId, a.start, a.isHoliday, std::string_view(a.subject), a.displayDay) <
               std::tuple(b.eventId, b.start, b.isHoliday, std::string_view(b.subject), b.displayDay);
    });
    return rows;
}

// Reads the per-day counts, which the update has to keep right along with the rows. Comparing rows
// alone would not notice a count that went wrong.
std::vector<DayCount> wholeTally(CalendarStore& store) {
    std::vector<DayCount> counts;
    CalendarStore::DayRangeVisitor visitor;
    visitor.count = [&](DayCount&& count) { counts.push_back(std::move(count)); };
    visitor.spanning = [](EventInstance&&) {};
    // Refuses rows at once, since the counts are all that is wanted here.
    visitor.oneDay = [](DayKey, EventInstance&&) { return false; };
    store.visitDayRange(DayKey{10101}, DayKey{99991231}, 0, {}, visitor);
    // Sorted by the fields that make up a group and not by its number, so a wrong number shows up
    // as a difference in the same place.
    std::sort(counts.begin(), counts.end(), [](const DayCount& a, const DayCount& b) {
        return std::tie(a.day, a.sourceId, a.categories, a.isHoliday, a.isRecurring, a.completed) <
               std::tie(b.day, b.sourceId, b.categories, b.isHoliday, b.isRecurring, b.completed);
    });
    return counts;
}

// The edits of the user's that a write makes and the index follows.
class IndexUpdateTest : public InstanceIndexTest {
protected:
    // Passed to a write to ask that the index follow it. Afterwards `updated` says whether it did;
    // if not, a rebuild is needed.
    CalendarStore::IndexFollow follow;

    // Returns the event as stored. Tests assign it back to their variable so that the next edit
    // starts from the saved state and its id.
    CalendarEvent saved(CalendarEvent e) { return store.save(std::move(e), &follow); }

    // The three days are chosen so that edits can hide a holiday by its name: the Ides of March
    // and Fireworks are used that way below.
    CalendarStore::RebuildOptions withHolidays() {
        auto o = options();
        o.holidays = {holiday(DayKey{20240315}, "Ides of March"), holiday(DayKey{20240704}, "Fireworks"),
                      holiday(DayKey{20241225}, "Midwinter")};
        return o;
    }
};

TEST_F(IndexUpdateTest, AfterEveryEditTheIndexEqualsARebuilds) {
    // The categories are saved before the rebuild. One added after it could not be followed by an
    // update and would make the first ASSERT below fail.
    store.upsertCategory("Work", "2858A5", 0);
    store.upsertCategory("Home", "78D168", 1);
    // Starts before the window, so its rows in 2024 do not begin with the first occurrence of the
    // rule.
    CalendarEvent daily = indexEvent("Standup", indexUtc(2023, 12, 1, 9), indexUtc(2023, 12, 1, 9, 15));
    daily.rrule = "FREQ=DAILY";
    daily.categories = {"Work"};
    daily = store.save(daily);
    CalendarEvent weekly = indexEvent("Review", indexUtc(2024, 1, 4, 14), indexUtc(2024, 1, 4, 15));
    weekly.rrule = "FREQ=WEEKLY;BYDAY=TH";
    weekly = store.save(weekly);
    CalendarEvent lunch =
        store.save(indexEvent("Lunch", indexUtc(2024, 3, 15, 12), indexUtc(2024, 3, 15, 13)));
    CalendarEvent trip =
        store.save(indexEvent("Trip", indexUtc(2024, 5, 6, 12), indexUtc(2024, 5, 9, 12), true));
    // Beyond the window, so it has no rows at first. A later case moves it inside and the update
    // has to add rows where none were.
    CalendarEvent later =
        store.save(indexEvent("Far away", indexUtc(2026, 3, 1, 12), indexUtc(2026, 3, 1, 13)));
    // Set by the case that detaches an occurrence and used by the one after it. The cases also
    // share the event variables, so they work in the order given and not one by one.
    std::int64_t detachedId = 0;

    using Edit = std::function<void()>;
    const struct {
        const char* name;
        std::vector<Edit> edits; // applied in a row before the comparison
    } cases[] = {
        {"a new one-off event",
         {[&] { saved(indexEvent("Dentist", indexUtc(2024, 4, 2, 8), indexUtc(2024, 4, 2, 9))); }}},
        {"a one-off event moved and renamed", {[&] {
             lunch.start = indexUtc(2024, 3, 18, 12);
             lunch.end = indexUtc(2024, 3, 18, 13);
             lunch.subject = "Late lunch";
             lunch = saved(lunch);
         }}},
        {"a series' rule changed, then an exception date",
         {[&] {
              // 5 March 2024 is a Tuesday, a day the changed rule adds, so the exception date in
              // the next edit removes an occurrence that the first edit made.
              weekly.rrule = "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=30";
              weekly = saved(weekly);
          },
          [&] {
              weekly.exceptionDates = {"20240305"};
              weekly = saved(weekly);
          }}},
        {"a detached occurrence of the daily series, saved with it", {[&] {
             CalendarEvent child =
                 indexEvent("Standup (moved)", indexUtc(2024, 3, 20, 11), indexUtc(2024, 3, 20, 11, 15));
             child.parentId = daily.id();
             child.originalInstanceDate = indexUtc(2024, 3, 20, 9);
             daily.exceptionDates = {"20240320"};
             // The series and its child go in one call. The update has to remove the series' row
             // of 20 March and add the child's. The results come back in the order given.
             const auto written = store.saveAll({daily, child}, &follow);
             daily = written[0];
             detachedId = written[1].id();
         }}},
        {"the detached occurrence edited, then deleted",
         {[&] {
              // Read again from the store, since no variable was kept for the child.
              auto child = *store.event(detachedId);
              child.start = indexUtc(2024, 3, 20, 16);
              child.end = indexUtc(2024, 3, 20, 17);
              saved(child);
          },
          [&] { store.softDelete(detachedId, &follow); }}},
        {"categories changed: another colour, then none",
         {[&] {
              // "Home" now comes first, so the colour of all rows of the series changes, not just
              // their list of categories.
              daily.categories = {"Home", "Work"};
              daily = saved(daily);
          },
          [&] {
              lunch.categories = {};
              lunch.colorInt = 0xFF112233;
              lunch = saved(lunch);
          }}},
        {"an event named like a holiday on its day hides it; moved away it shows again",
         {[&] {
              // This is a new event, not an edit of the old one: `lunch` is set to it, and "Late
              // lunch" stays in the store. The update has to take out the holiday's row although
              // no event was changed there.
              lunch =
                  saved(indexEvent("Ides of March", indexUtc(2024, 3, 15, 12), indexUtc(2024, 3, 15, 13)));
          },
          [&] {
              // The event leaves the 15th, so the holiday of that day has to be put back by the
              // update.
              lunch.start = indexUtc(2024, 3, 16, 12);
              lunch.end = indexUtc(2024, 3, 16, 13);
              lunch = saved(lunch);
          }}},
        {"a multi-day event shortened to one day, then completed",
         {[&] {
              // A one-day all-day event, as start and end are the same noon. Its row moves from
              // the events over several days to those of a single day, and with that into the
              // per-day counts.
              trip.end = trip.start;
              trip = saved(trip);
          },
          [&] {
              trip.completed = true;
              trip = saved(trip);
          }}},
        {"an event from beyond the window moved into it", {[&] {
             // Comes into the window on 4 July under the name of that day's holiday, so one update
             // has to add a row and hide another.
             later.start = indexUtc(2024, 7, 4, 10);
             later.end = indexUtc(2024, 7, 4, 11);
             later.subject = "Fireworks";
             later = saved(later);
         }}},
        {"the daily series deleted with its occurrences, then restored",
         {[&] { store.softDelete(daily.id(), &follow); }, [&] { store.restore(daily.id(), &follow); }}},
    };
    // The starting point of the updates: without a rebuild in this process they could not follow.
    store.rebuildInstances(withHolidays());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = notified;
        for (const Edit& edit : c.edits) {
            // Cleared before each edit, so a true left by the one before it cannot pass for this
            // one.
            follow = {};
            edit();
            // Without this check a save that left the index alone could slip through unseen, as
            // the comparison below only tells that the rows agree.
            ASSERT_TRUE(follow.updated);
        }
        // One call of the observer for each edit, also when the edit writes several events.
        EXPECT_EQ(notified, before + static_cast<int>(c.edits.size()));
        // Both snapshots are taken before the rebuild overwrites the index that the updates made.
        const auto updated = wholeIndex(store);
        const auto updatedTally = wholeTally(store);
        // Serves as the reference for this case and as the starting point of the next one.
        store.rebuildInstances(withHolidays());
        EXPECT_EQ(updated, wholeIndex(store));
        EXPECT_EQ(updatedTally, wholeTally(store));
    }
}

TEST_F(IndexUpdateTest, WhatOnlyARebuildCanFollowIsLeftToItAndTheEventIsSavedAlike) {
    // With two events of one row each, a limit of 1 makes the rebuild cut a row. A limit of 2 is
    // met exactly, and it is the third event, saved later, that would go over it.
    const auto limitedTo = [this](std::size_t rows) {
        auto o = options();
        o.limits.rowsPerRebuild = rows;
        return o;
    };
    const struct {
        const char* name;
        std::optional<CalendarStore::RebuildOptions> rebuild; // none: no rebuild in this process
        std::function<void(CalendarStore&)> change;           // between the rebuild and the save
    } cases[] = {
        {"no rebuild in this process yet", std::nullopt, [](CalendarStore&) {}},
        {"a category added since the rebuild", options(),
         [](CalendarStore& s) { s.upsertCategory("Travel", "F9BA89", 2); }},
        {"a calendar excluded since the rebuild", options(),
         [](CalendarStore& s) {
             SourceCalendar excluded;
             // The id is made of the source and the remote id, the same form as the keys of
             // excluded calendars.
             excluded.id = "local|cal";
             excluded.sourceId = "local";
             excluded.remoteId = "cal";
             excluded.included = false;
             s.setCalendars({excluded}, "local");
         }},
        {"the rebuild had to cut rows to fit", limitedTo(1), [](CalendarStore&) {}},
        {"the update would overfill the index", limitedTo(2), [](CalendarStore&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, because the first one needs a store that has not done a
        // rebuild. It is declared before the store, so the store is closed first.
        test::TempDir fresh;
        CalendarStore s(fresh.file("harbinet.db"));
        s.save(indexEvent("Lunch", indexUtc(2024, 3, 15, 12), indexUtc(2024, 3, 15, 13)));
        s.save(indexEvent("Tea", indexUtc(2024, 3, 15, 16), indexUtc(2024, 3, 15, 17)));
        if (c.rebuild) {
            s.rebuildInstances(*c.rebuild);
        }
        c.change(s);
        const auto before = wholeIndex(s);
        // Starts as true, so the check below proves that the save wrote false and did not just
        // leave the field alone.
        CalendarStore::IndexFollow f{.updated = true};
        const auto dentist =
            s.save(indexEvent("Dentist", indexUtc(2024, 4, 2, 8), indexUtc(2024, 4, 2, 9)), &f);
        EXPECT_FALSE(f.updated);
        // The index is left as it was and not updated in part, so views see an older but complete
        // state until the rebuild.
        EXPECT_EQ(wholeIndex(s), before);
        // The save itself has to succeed: what happens to the index does not decide over the
        // event.
        EXPECT_TRUE(s.event(dentist.id()));
    }
}

// A rebuild asked with a reuse key keeps the stored index (written by this process or an earlier
// one) when nothing it reads has changed since: a start-up on a large calendar otherwise spent
// seconds writing the same rows again. Every change it reads, and only those, makes it rebuild,
// and what it keeps equals what it would write.
TEST_F(IndexUpdateTest, ARebuildKeepsTheStoredIndexOnlyWhenNothingItReadsChanged) {
    // The key stands for what cannot be compared between two rebuilds, such as the emoji function.
    // A caller has to change it when that changes, as the case "another emoji rule" does.
    const auto keyed = [this](std::string key = "emoji on") {
        auto o = withHolidays();
        o.reuseKey = std::move(key);
        return o;
    };
    // Moves both ends by the same number of days, so the window keeps its length and differs in
    // its position alone.
    const auto shifted = [&](std::chrono::days by) {
        auto o = keyed();
        o.window = {o.window.start + by, o.window.end + by};
        return o;
    };
    // Lunch is the first event saved in a new database, so its id is 1. Saving another event
    // before it in the set-up would break these cases.
    const auto lunchIn = [](CalendarStore& s) { return *s.event(1); };
    using Change = std::function<void(CalendarStore&, const std::string& file)>;
    const Change nothing = [](CalendarStore&, const std::string&) {};
    const struct {
        const char* name;
        Change change;                         // in a later run, before its start-up rebuild
        CalendarStore::RebuildOptions rebuild; // that rebuild
        bool kept;
    } cases[] = {
        {"nothing changed", nothing, keyed(), true},
        {"a sync stamp, a category saved as it was and an alarm answered",
         [&](CalendarStore& s, const std::string&) {
             Source local = s.sources().front();
             local.lastSync = indexUtc(2024, 3, 15, 9);
             s.saveSource(local);
             // Name, colour and index are those already stored. A write that changes nothing must
             // not cost a rebuild.
             s.upsertCategory("Work", "2858A5", 0);
             // The alarm fires at 11:00, 60 minutes before lunch. Alarm states are not copied into
             // the index, so answering one leaves it valid.
             s.setAlarmStates({{.eventId = 1,
                                .fire = indexUtc(2024, 3, 15, 11),
                                .instanceStart = indexUtc(2024, 3, 15, 12),
                                .state = AlarmRecord::State::dismissed,
                                .snoozeUntil = std::nullopt}});
         },
         keyed(), true},
        {"an event saved with the index following it (after a kept start-up rebuild)",
         [&](CalendarStore& s, const std::string&) {
             // An update can follow only after a rebuild in the same process, and a rebuild that
             // kept the stored index has to count as one.
             s.rebuildInstances(keyed());
             CalendarEvent lunch = lunchIn(s);
             lunch.start += 1h;
             s.save(lunch, &follow);
             ASSERT_TRUE(follow.updated);
         },
         keyed(), true},
        {"an event saved",
         [&](CalendarStore& s, const std::string&) {
             // The index is not asked to follow this save, so the stored rows lack the event and
             // must not be kept.
             s.save(indexEvent("Dentist", indexUtc(2024, 4, 2, 8), indexUtc(2024, 4, 2, 9)));
         },
         keyed(), false},
        {"an event deleted", [&](CalendarStore& s, const std::string&) { s.softDelete(1); }, keyed(), false},
        {"an event written by a sync before one the index followed",
         [&](CalendarStore& s, const std::string&) {
             s.rebuildInstances(keyed());
             // Saved without the index following it. The followed edit after it must not mark the
             // index as up to date, or this event would stay missing.
             s.save(indexEvent("From the server", indexUtc(2024, 4, 3, 8), indexUtc(2024, 4, 3, 9)));
             CalendarEvent lunch = lunchIn(s);
             lunch.start += 1h;
             s.save(lunch, &follow);
         },
         keyed(), false},
        {"a category's colour",
         [](CalendarStore& s, const std::string&) { s.upsertCategory("Work", "FF0000", 0); }, keyed(), false},
        {"a source disabled",
         [](CalendarStore& s, const std::string&) {
             Source local = s.sources().front();
             local.enabled = false;
             s.saveSource(local);
         },
         keyed(), false},
        {"a calendar excluded",
         [](CalendarStore& s, const std::string&) { s.setCalendarIncluded("local|cal", false); }, keyed(),
         false},
        {"the next day's window", nothing, shifted(std::chrono::days{1}), false},
        {"another zone", nothing,
         [&] {
             auto o = keyed();
             o.timeZone = test::berlin();
             return o;
         }(),
         false},
        {"another holiday", nothing,
         [&] {
             auto o = keyed();
             o.holidays.push_back(holiday(DayKey{20240501}, "May Day"));
             return o;
         }(),
         false},
        {"another emoji rule", nothing, keyed("emoji off"), false},
        {"no reuse key", nothing, withHolidays(), false},
        {"the triggers that count the writes gone with a table made again",
         [](CalendarStore&, const std::string& file) {
             // Changes are noticed through counts kept by triggers. With one of them gone a write
             // could pass unseen, so the index must not be kept although nothing else changed.
             test::RawSQLite(file).exec("DROP TRIGGER internal_count_calendar_update");
         },
         keyed(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir fresh;
        const std::string file = fresh.file("harbinet.db");
        {
            // The inner block closes this store before the next one opens the file, so the second
            // store stands for a later run of the program.
            CalendarStore first(file);
            first.upsertCategory("Work", "2858A5", 0);
            SourceCalendar calendar;
            calendar.id = "local|cal";
            calendar.sourceId = "local";
            calendar.remoteId = "cal";
            calendar.included = true;
            first.setCalendars({calendar}, "local");
            CalendarEvent lunch = indexEvent("Lunch", indexUtc(2024, 3, 15, 12), indexUtc(2024, 3, 15, 13));
            lunch.categories = {"Work"};
            lunch.alarmMins = 60;
            first.save(lunch);
            CalendarEvent daily = indexEvent("Standup", indexUtc(2024, 1, 2, 9), indexUtc(2024, 1, 2, 9, 15));
            daily.rrule = "FREQ=DAILY";
            first.save(daily);
            // Rebuilt with the plain key, so the index is stored together with what is needed to
            // judge it later.
            first.rebuildInstances(keyed());
        }
        CalendarStore later(file);
        c.change(later, file);
        // Read after the change, because some changes run a rebuild of their own that is kept. The
        // difference then counts the rebuild under test alone.
        const std::uint64_t keptBefore = later.rebuildsReused();
        const int notifiedBefore = notified;
        int told = 0;
        // This observer belongs to the later store. The fixture's `notified` belongs to another
        // store and has to stay the same.
        later.addChangeObserver([&] { ++told; });
        const std::int64_t rows = later.rebuildInstances(c.rebuild);
        EXPECT_EQ(later.rebuildsReused() - keptBefore, c.kept ? 1u : 0u);
        EXPECT_GE(told, 1) << "the observers are told as after a rebuild";
        EXPECT_EQ(notified, notifiedBefore);
        const auto afterStart = wholeIndex(later);
        // The number returned has to be right also when no row was written.
        EXPECT_EQ(rows, static_cast<std::int64_t>(afterStart.size()));
        auto full = c.rebuild;
        // Without a key the stored index cannot be reused, so this rebuild writes all rows again
        // and gives the reference for the comparison.
        full.reuseKey.reset();
        later.rebuildInstances(full);
        // Holds for the kept and the rebuilt cases alike: whichever way was taken, the index has
        // to equal a full rebuild.
        EXPECT_EQ(afterStart, wholeIndex(later));
    }
}

} // namespace
} // namespace harbinet
