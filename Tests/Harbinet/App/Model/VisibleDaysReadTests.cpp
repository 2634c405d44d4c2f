// The reload as the month views see it, read from a rebuilt index: under every display filter,
// each day of the read range has the counts of its whole list (what visibleDays::build makes of
// every row reaching the range) and each day of the grid the first rows of that list, whether
// the counts come from the rebuild's tally or, for an index written without one, from the rows.
// A day's whole list (the day view, a tall cell, a print's reader on a worker thread) is the same
// list. Months outside the stored index's window show what a rebuild covering them would store.
#include "App/Model/EditScope.h"
#include "App/Model/EventEditing.h"
#include "App/Model/IndexSettings.h"
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/VisibleDays.h"
#include "QtSupport/ModelFixture.h"
#include "QtSupport/WholeDaySummary.h"
#include "SourceDir.h"
#include "Store/SQLiteDB.h"
#include "Support/TestTimes.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <future>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace harbinet;
using namespace std::chrono_literals;

namespace {

const Calendar berlin = test::berlin();
const DayKey busyDay = DayKey::from(2024, 3, 13);

CalendarEvent timed(const std::string& subject, DayKey day, std::chrono::minutes start,
                    std::chrono::minutes length = 60min) {
    const Instant begin = day.startIn(berlin) + start;
    return CalendarEvent(subject, begin, begin + length, false);
}

CalendarEvent allDay(const std::string& subject, DayKey first, DayKey last) {
    return CalendarEvent(subject, first.noonUTC(), last.noonUTC(), true);
}

// A busy day with more rows than a cell keeps, ties on start and subject, every filtered value
// mixed; rows spilling in from before the read range and out past the grid; a night event over
// midnight; one older than the spread limit; rows in the side months only.
std::vector<CalendarEvent> events() {
    std::vector<CalendarEvent> list;
    for (int i = 0; i < 40; ++i) {
        CalendarEvent event = timed(i % 3 ? "Standup" : "Review", busyDay, std::chrono::hours{8 + i % 3});
        event.sourceId = i % 5 == 0 ? "google-1" : "local";
        event.categories = {i % 2 ? "Work" : "Home"};
        event.completed = i % 4 == 1;
        if (i % 6 == 0) {
            event.rrule = "FREQ=DAILY;COUNT=3";
        }
        list.push_back(event);
    }
    list.push_back(allDay("Trip", DayKey::from(2024, 1, 10), DayKey::from(2024, 3, 2)));
    list.push_back(allDay("Fair", DayKey::from(2024, 4, 5), DayKey::from(2024, 4, 12)));
    list.push_back(allDay("Retreat", DayKey::from(2023, 11, 1), DayKey::from(2024, 3, 25)));
    list.push_back(timed("Night shift", DayKey::from(2024, 3, 21), 22h, 8h));
    list.push_back(timed("Side month", DayKey::from(2024, 1, 31), 9h));
    list.push_back(timed("Later side month", DayKey::from(2024, 5, 2), 9h));
    CalendarEvent weekly = timed("Weekly", DayKey::from(2024, 2, 1), 12h);
    weekly.rrule = "FREQ=WEEKLY;COUNT=14";
    weekly.categories = {"Work", "Home"};
    list.push_back(weekly);
    return list;
}

std::vector<HolidayInstance> holidays() {
    std::vector<HolidayInstance> list;
    for (const DayKey day : {busyDay, DayKey::from(2024, 2, 5)}) {
        HolidayInstance holiday;
        holiday.date = day.noonUTC();
        holiday.subject = "Holiday";
        list.push_back(holiday);
    }
    return list;
}

struct Filter {
    const char* name;
    std::function<void(Preferences&)> set;
};

void setFilters(Preferences& prefs, bool holidays, const QString& source, const QStringList& categories,
                bool recurring, bool completed) {
    prefs.set(pref::showHolidays, holidays);
    prefs.set(pref::dataSource, source);
    prefs.set(pref::categoryFilter, categories);
    prefs.set(pref::showWeeklyRecurring, recurring);
    prefs.set(pref::showCompleted, completed);
}

const Filter filters[] = {
    {"no filter", [](Preferences& p) { setFilters(p, true, "all", {}, true, true); }},
    {"holidays hidden", [](Preferences& p) { setFilters(p, false, "all", {}, true, true); }},
    {"one source", [](Preferences& p) { setFilters(p, true, "google-1", {}, true, true); }},
    {"category", [](Preferences& p) { setFilters(p, true, "all", {"Work"}, true, true); }},
    {"repeating hidden", [](Preferences& p) { setFilters(p, true, "all", {}, false, true); }},
    {"completed hidden", [](Preferences& p) { setFilters(p, true, "all", {}, true, false); }},
    {"several", [](Preferences& p) { setFilters(p, false, "local", {"Home"}, false, false); }},
};

struct Fixture : test::ModelFixture {
    Fixture() {
        store().saveAll(events());
        CalendarStore::RebuildOptions options;
        options.window = CalendarStore::cacheWindow(clockNow, berlin);
        options.timeZone = berlin;
        options.holidays = holidays();
        store().rebuildInstances(options);
    }

    // Every day of the read range as the whole lists make it: counts always, the first rows
    // only for the grid's days (`keep` of them).
    SummaryByDay expected(std::size_t keep) {
        const std::vector<DayKey> grid = model->shownMonth().gridDays();
        const auto [from, to] = visibleDays::readRange(grid, berlin);
        SummaryByDay result;
        for (auto& [day, list] : visibleDays::build(store().instances(from, to),
                                                    model->shownMonth().displayFilters(), {}, {}, berlin)) {
            if (day < from || day > to) {
                continue;
            }
            const bool gridDay = day >= grid.front() && day <= grid.back();
            result[day] = test::wholeDaySummary(std::move(list), gridDay ? keep : 0);
        }
        return result;
    }

    // The reload's days, with the first rows of days outside the grid left out (an index
    // without the tally reads them too).
    SummaryByDay reloaded() {
        model->shownMonth().reloadVisible();
        const std::vector<DayKey> grid = model->shownMonth().gridDays();
        SummaryByDay result = model->shownMonth().visibleDays();
        for (auto& [day, summary] : result) {
            if (day < grid.front() || day > grid.back()) {
                summary.first.clear();
            }
        }
        std::erase_if(result, [](const auto& entry) { return entry.second.count == 0; });
        return result;
    }
};

} // namespace

TEST(VisibleDaysRead, EveryDayMatchesItsWholeListUnderEveryFilter) {
    Fixture f;
    f.preferences.set(pref::maxEventsPerCell, 0); // the automatic 8 kept rows
    for (const bool tallied : {true, false}) {
        if (!tallied) {
            SQLiteDB(f.store().url().string(), SQLiteDB::Access::readWrite)
                .exec("DROP TABLE internal_day_counts");
        }
        for (const Filter& filter : filters) {
            SCOPED_TRACE(std::string(filter.name) + (tallied ? ", tallied" : ", no tally"));
            filter.set(f.preferences);
            const SummaryByDay want = f.expected(8);
            EXPECT_EQ(f.reloaded(), want);
            const auto read = f.model->shownMonth().dayReader();
            for (const DayKey day : {busyDay, DayKey::from(2024, 3, 1), DayKey::from(2024, 3, 22)}) {
                const auto it = want.find(day);
                const auto whole = f.model->shownMonth().instancesOn(day);
                EXPECT_EQ(read(day), whole);
                EXPECT_EQ(whole.size(), it == want.end() ? 0u : static_cast<std::size_t>(it->second.count));
                if (it != want.end() && !whole.empty()) {
                    EXPECT_TRUE(std::equal(it->second.first.begin(), it->second.first.end(), whole.begin()));
                }
            }
        }
    }
}

TEST(VisibleDaysRead, ACellTallerThanTheKeptRowsGetsTheDaysFirstRows) {
    Fixture f;
    f.preferences.set(pref::maxEventsPerCell, 0);
    for (const Filter& filter : filters) {
        SCOPED_TRACE(filter.name);
        filter.set(f.preferences);
        // The cells asked for three rows a day, so the next reload keeps three.
        f.model->shownMonth().reloadVisible();
        (void)f.model->shownMonth().daySummary(busyDay, 3);
        f.model->shownMonth().reloadVisible();
        const auto whole = f.model->shownMonth().instancesOn(busyDay);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(f.model->shownMonth().visibleDays().at(busyDay).first.size(),
                  std::min<std::size_t>(3, whole.size()));
        for (const std::size_t taller : {std::size_t{5}, whole.size() + 1}) {
            const DaySummary summary = f.model->shownMonth().daySummary(busyDay, static_cast<int>(taller));
            const std::size_t shown = std::min(taller, whole.size());
            ASSERT_EQ(summary.first.size(), shown);
            EXPECT_EQ(summary.count, static_cast<int>(whole.size()));
            EXPECT_TRUE(std::equal(summary.first.begin(), summary.first.end(), whole.begin()));
        }
    }
}

namespace {

// Around the month views' shown month: an open daily series, a weekly one with an exception
// date and a detached occurrence, a yearly one, all-day rows crossing the window's end, one-off
// events, and an event named like a German holiday that hides it on its day.
std::vector<CalendarEvent> eventsAroundTheWindow() {
    std::vector<CalendarEvent> list;
    CalendarEvent daily = timed("Standup", DayKey::from(2023, 1, 2), 9h);
    daily.rrule = "FREQ=DAILY";
    daily.categories = {"Work"};
    list.push_back(daily);
    CalendarEvent weekly = timed("Planning", DayKey::from(2023, 6, 5), 14h);
    weekly.rrule = "FREQ=WEEKLY;BYDAY=MO,TH";
    weekly.exceptionDates = {"20250602", "20231005"};
    list.push_back(weekly);
    CalendarEvent yearly = allDay("Anniversary", DayKey::from(2020, 6, 20), DayKey::from(2020, 6, 20));
    yearly.rrule = "FREQ=YEARLY";
    list.push_back(yearly);
    list.push_back(allDay("Long trip", DayKey::from(2025, 5, 10), DayKey::from(2025, 6, 4)));
    list.push_back(allDay("Autumn fair", DayKey::from(2023, 10, 10), DayKey::from(2023, 10, 12)));
    list.push_back(timed("Dentist", DayKey::from(2025, 6, 17), 8h));
    list.push_back(timed("Night train", DayKey::from(2027, 3, 9), 23h, 9h));
    list.push_back(allDay("Good Friday", DayKey::from(2025, 4, 18), DayKey::from(2025, 4, 18)));
    return list;
}

// Ids number rows within one build, so the rows of two builds are compared without them.
void clearIds(std::vector<EventInstance>& rows) {
    for (EventInstance& row : rows) {
        row.id = 0;
    }
}

SummaryByDay withoutIds(SummaryByDay days) {
    for (auto& [day, summary] : days) {
        clearIds(summary.first);
    }
    return days;
}

// Lets the months built beyond the window arrive, as the event loop lets them while the user
// looks, until the shown month has every row.
void settle(test::ModelFixture& f) {
    do {
        f.model->services().waitForBackgroundWork();
        f.scheduler->runPosted();
    } while (f.model->shownMonth().loading() || f.model->shownMonth().builtMonths().building());
}

// The shown month's read range as an expansion of its days alone makes it, independent of the
// kept months: counts for every day, the first rows (8) of the grid's days.
SummaryByDay expandedAlone(test::ModelFixture& f) {
    const std::vector<DayKey> grid = f.model->shownMonth().gridDays();
    const auto [from, to] = visibleDays::readRange(grid, berlin);
    const CalendarStore::RebuildOptions options = f.model->services().indexSettings().options(
        from.adding(-2).startIn(berlin), to.adding(3).startIn(berlin));
    SummaryByDay want;
    for (auto& [day, list] : visibleDays::build(f.store().instancesExpanded(from, to, options),
                                                f.model->shownMonth().displayFilters(), {}, {}, berlin)) {
        if (day >= from && day <= to) {
            clearIds(list);
            const bool gridDay = day >= grid.front() && day <= grid.back();
            want[day] = test::wholeDaySummary(std::move(list), gridDay ? 8 : 0);
        }
    }
    return want;
}

// What the shown month shows, in the form `expandedAlone` gives.
SummaryByDay shown(test::ModelFixture& f) {
    const std::vector<DayKey> grid = f.model->shownMonth().gridDays();
    SummaryByDay got = withoutIds(f.model->shownMonth().visibleDays());
    for (auto& [day, summary] : got) {
        if (day < grid.front() || day > grid.back()) {
            summary.first.clear();
        }
    }
    std::erase_if(got, [](const auto& entry) { return entry.second.count == 0; });
    return got;
}

} // namespace

TEST(VisibleDaysRead, MonthsOutsideTheIndexWindowShowWhatARebuildCoveringThemStores) {
    const Instant now = DayKey::from(2024, 3, 20).noonUTC(); // window 20 January 2024 to 20 May 2025
    const struct {
        const char* name;
        DayKey month;
    } cases[] = {
        {"five months back", DayKey::from(2023, 10, 1)},
        {"two months back, across the window's start", DayKey::from(2024, 1, 1)},
        {"the shown month, inside", DayKey::from(2024, 3, 1)},
        {"fourteen ahead, across the window's end", DayKey::from(2025, 5, 1)},
        {"fifteen ahead", DayKey::from(2025, 6, 1)},
        {"three years ahead", DayKey::from(2027, 3, 1)},
    };
    test::ModelFixture f(now, "Europe/Berlin", [](AppModel::Options& options) {
        options.holidayFolder = std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";
    });
    f.preferences.set(pref::holidayCountries, QStringList{QStringLiteral("Germany")});
    f.preferences.set(pref::maxEventsPerCell, 0);
    f.store().saveAll(eventsAroundTheWindow());
    const auto exception = f.store().saveAll({timed("Planning moved", DayKey::from(2025, 6, 13), 10h)});
    CalendarEvent detached = exception.front();
    const auto series = f.store().search("Planning", -1);
    detached.parentId = series.back().autoid; // the series, saved first
    detached.originalInstanceDate = DayKey::from(2025, 6, 12).startIn(berlin) + 14h;
    f.store().save(detached);

    const auto rebuildAt = [&](Instant at) {
        f.clockNow = at;
        f.model->services().scheduleRebuild(true);
        f.model->services().rebuildScheduler().waitIdle();
        f.scheduler->runPosted();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.model->shownMonth().setMonth(c.month.noonUTC());
        const std::vector<DayKey> grid = f.model->shownMonth().gridDays();
        const auto [from, to] = visibleDays::readRange(grid, berlin);
        const DayKey sampleDay = c.month.adding(16);

        // A rebuild whose window starts ten days before the month's read range, as at that time.
        rebuildAt(c.month.adding(-10).noonUTC());
        ASSERT_TRUE(f.store().indexState()->covers(from, to, berlin));
        SummaryByDay want;
        for (auto& [day, list] : visibleDays::build(f.store().instances(from, to),
                                                    f.model->shownMonth().displayFilters(), {}, {}, berlin)) {
            if (day >= from && day <= to) {
                clearIds(list);
                const bool gridDay = day >= grid.front() && day <= grid.back();
                want[day] = test::wholeDaySummary(std::move(list), gridDay ? 8 : 0);
            }
        }
        ASSERT_FALSE(want.empty());
        f.model->shownMonth().reloadVisible();
        std::vector<EventInstance> wantDay = f.model->shownMonth().instancesOn(sampleDay);
        clearIds(wantDay);

        // The index of today, and the month's days built where it does not reach. A day's whole
        // list asked before its month has come is the same.
        rebuildAt(now);
        std::vector<EventInstance> earlyDay = f.model->shownMonth().instancesOn(sampleDay);
        clearIds(earlyDay);
        EXPECT_EQ(earlyDay, wantDay);
        settle(f);
        EXPECT_EQ(f.store().indexState()->window, CalendarStore::cacheWindow(now, berlin));
        EXPECT_EQ(shown(f), want);
        std::vector<EventInstance> gotDay = f.model->shownMonth().instancesOn(sampleDay);
        clearIds(gotDay);
        EXPECT_EQ(gotDay, wantDay);
        EXPECT_FALSE(gotDay.empty());

        // A print reads the grid's days on a worker thread: the same lists.
        const auto read = f.model->shownMonth().dayReader();
        const auto onWorker = std::async(std::launch::async, [&] {
                                  std::vector<std::vector<EventInstance>> days;
                                  for (const DayKey day : grid) {
                                      days.push_back(read(day));
                                  }
                                  return days;
                              }).get();
        for (std::size_t i = 0; i < grid.size(); ++i) {
            EXPECT_EQ(onWorker[i], f.model->shownMonth().instancesOn(grid[i])) << grid[i].value;
        }
    }
}

// Beyond the window the months are built on worker threads, ahead of the user, and the last
// dozen are kept: a walk out of the window and back, and months far in both directions, show
// (once their rows have come) exactly what an expansion of each month's days alone shows,
// whether the builds ahead had finished before each step or not. A step never waits: a month
// whose rows have not come shows its holidays and says it is loading.
TEST(VisibleDaysRead, AWalkBeyondTheWindowShowsWhatABuildForEachMonthShows) {
    const Instant now = DayKey::from(2024, 3, 20).noonUTC(); // window 20 January 2024 to 20 May 2025
    test::ModelFixture f(now, "Europe/Berlin", [](AppModel::Options& options) {
        options.holidayFolder = std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";
    });
    f.preferences.set(pref::holidayCountries, QStringList{QStringLiteral("Germany")});
    f.preferences.set(pref::maxEventsPerCell, 0);
    f.store().saveAll(eventsAroundTheWindow());
    f.model->services().scheduleRebuild(true);
    f.model->services().rebuildScheduler().waitIdle();
    f.scheduler->runPosted();

    // Steps of one month from March 2024 out to October 2025 and back to August 2023, the
    // builds ahead finished (or not) before each step.
    f.model->shownMonth().setMonth(DayKey::from(2024, 3, 1).noonUTC());
    f.model->shownMonth().reloadVisible();
    const int steps[] = {19, -26};
    int walked = 0;
    bool sawLoading = false;
    for (const int leg : steps) {
        for (int i = 0; i < std::abs(leg); ++i) {
            if (i % 3 != 2) {
                f.model->services().waitForBackgroundWork();
                f.scheduler->runPosted();
            }
            f.model->shownMonth().shiftMonth(leg > 0 ? 1 : -1);
            ++walked;
            SCOPED_TRACE(DayKey::from(f.model->shownMonth().month(), berlin).text());
            if (f.model->shownMonth().loading()) {
                sawLoading = true;
                // What shows meanwhile: no more than the finished month, and its holidays.
                const SummaryByDay meanwhile = shown(f);
                const SummaryByDay whole = expandedAlone(f);
                for (const auto& [day, summary] : meanwhile) {
                    const auto it = whole.find(day);
                    ASSERT_NE(it, whole.end()) << day.text();
                    EXPECT_LE(summary.count, it->second.count) << day.text();
                }
            }
            settle(f);
            EXPECT_FALSE(f.model->shownMonth().loading());
            EXPECT_EQ(shown(f), expandedAlone(f));
            EXPECT_LE(f.model->shownMonth().builtMonths().kept(), 12u);
        }
    }
    EXPECT_EQ(walked, 45);
    EXPECT_TRUE(sawLoading);
    f.model->services().waitForBackgroundWork();
}

namespace {

// One change of the user's in a month beyond the window, made through the model as the editor
// makes it, and the days of the shown month's read range it may change.
struct FarSave {
    const char* name;
    std::function<void(test::ModelFixture&)> change;
    std::vector<DayKey> changedDays;
    bool holidayHidden = false; // an event named like Whit Monday on its day hides it at first
};

CalendarEvent stored(test::ModelFixture& f, const std::string& subject) {
    for (const CalendarEvent& event : f.store().search(subject, -1)) {
        if (event.subject == subject && event.parentId <= 0) {
            return event;
        }
    }
    ADD_FAILURE() << "no event " << subject;
    return {};
}

void saveMoved(test::ModelFixture& f, const std::string& subject, DayKey to,
               const std::string& renamed = {}) {
    const CalendarEvent original = stored(f, subject);
    CalendarEvent event = original;
    const auto length = event.end - event.start;
    event.start =
        to.startIn(berlin) + (original.start - DayKey::from(original.start, berlin).startIn(berlin));
    event.end = event.start + length;
    if (!renamed.empty()) {
        event.subject = renamed;
    }
    EXPECT_TRUE(f.model->editing().save(event, original, std::nullopt, EditScope::allEvents).isOk());
}

std::vector<DayKey> daysFrom(DayKey first, DayKey last) {
    std::vector<DayKey> days;
    for (DayKey day = first; day <= last; day = day.adding(1)) {
        days.push_back(day);
    }
    return days;
}

const DayKey whitMonday2025 = DayKey::from(2025, 6, 9);

const FarSave farSaves[] = {
    {"a one-off moved to another day",
     [](test::ModelFixture& f) { saveMoved(f, "Dentist", DayKey::from(2025, 6, 19)); },
     {DayKey::from(2025, 6, 17), DayKey::from(2025, 6, 19)}},
    {"a one-off renamed and moved onto the holiday of its name, which it hides",
     [](test::ModelFixture& f) { saveMoved(f, "Dentist", whitMonday2025, "Whit Monday"); },
     {DayKey::from(2025, 6, 17), whitMonday2025}},
    {"the event that hid a holiday moved off it, which shows it again",
     [](test::ModelFixture& f) { saveMoved(f, "Pfingstmontag", DayKey::from(2025, 6, 10)); },
     {whitMonday2025, DayKey::from(2025, 6, 10)},
     true},
    {"a new event",
     [](test::ModelFixture& f) {
         CalendarEvent event = f.model->editing().newEvent(DayKey::from(2025, 7, 23));
         event.subject = "Added far ahead";
         EXPECT_TRUE(f.model->editing().save(event, std::nullopt, std::nullopt, EditScope::allEvents).isOk());
     },
     {DayKey::from(2025, 7, 23)}},
    {"one occurrence of a daily series deleted",
     [](test::ModelFixture& f) {
         const CalendarEvent series = stored(f, "Standup");
         const Instant occurrence = DayKey::from(2025, 7, 8).startIn(berlin) + 9h;
         EXPECT_TRUE(f.model->editing().deleteEvent(series, occurrence, EditScope::thisEvent).isOk());
     },
     {DayKey::from(2025, 7, 8)}},
    {"one occurrence of a daily series moved",
     [](test::ModelFixture& f) {
         const CalendarEvent series = stored(f, "Standup");
         const Instant occurrence = DayKey::from(2025, 7, 8).startIn(berlin) + 9h;
         CalendarEvent moved = series;
         moved.start = DayKey::from(2025, 7, 9).startIn(berlin) + 15h;
         moved.end = moved.start + 1h;
         EXPECT_TRUE(f.model->editing().save(moved, series, occurrence, EditScope::thisEvent).isOk());
     },
     {DayKey::from(2025, 7, 8), DayKey::from(2025, 7, 9)}},
    {"a whole series moved an hour later, every kept month included",
     [](test::ModelFixture& f) {
         const CalendarEvent original = stored(f, "Standup");
         CalendarEvent event = original;
         event.start += 1h;
         event.end += 1h;
         EXPECT_TRUE(f.model->editing().save(event, original, std::nullopt, EditScope::allEvents).isOk());
     },
     daysFrom(DayKey::from(2025, 5, 1), DayKey::from(2025, 9, 30))},
};

} // namespace

// A save in a month beyond the window updates the months built there instead of throwing them
// away: the shown month and another kept one show at once (no build, nothing loading) what an
// expansion made after the save shows, and no day but those the change reaches differs.
TEST(VisibleDaysRead, ASaveInAMonthBeyondTheWindowUpdatesTheBuiltMonths) {
    const Instant now = DayKey::from(2024, 3, 20).noonUTC(); // window 20 January 2024 to 20 May 2025
    const DayKey shownMonth = DayKey::from(2025, 7, 1);
    const DayKey otherMonth = DayKey::from(2025, 10, 1);
    for (const FarSave& c : farSaves) {
        SCOPED_TRACE(c.name);
        test::ModelFixture f(now, "Europe/Berlin", [](AppModel::Options& options) {
            options.holidayFolder = std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";
        });
        f.preferences.set(pref::holidayCountries, QStringList{QStringLiteral("Germany")});
        f.preferences.set(pref::maxEventsPerCell, 0);
        std::vector<CalendarEvent> events = eventsAroundTheWindow();
        if (c.holidayHidden) {
            events.push_back(allDay("Pfingstmontag", whitMonday2025, whitMonday2025));
        }
        f.store().saveAll(events);
        // The categories the events name are known, as the editor leaves them: a save that adds
        // one asks for a rebuild instead (its colour may change every row).
        f.store().ensureCategories({"Work"});
        f.model->services().scheduleRebuild(true);
        f.model->services().rebuildScheduler().waitIdle();
        f.scheduler->runPosted();
        for (const DayKey month : {otherMonth, shownMonth}) {
            f.model->shownMonth().setMonth(month.noonUTC());
            f.model->shownMonth().reloadVisible();
            settle(f);
        }
        const SummaryByDay before = shown(f);
        ASSERT_EQ(before, expandedAlone(f));

        c.change(f);
        f.scheduler->runPosted();
        EXPECT_FALSE(f.model->shownMonth().loading());
        EXPECT_FALSE(f.model->shownMonth().builtMonths().building());
        const SummaryByDay after = shown(f);
        EXPECT_EQ(after, expandedAlone(f));
        EXPECT_NE(after, before);
        for (const SummaryByDay* days : {&before, &after}) {
            for (const auto& [day, summary] : *days) {
                const auto was = before.find(day);
                const auto is = after.find(day);
                const bool same = was != before.end() && is != after.end() && was->second == is->second;
                if (!same) {
                    EXPECT_NE(std::find(c.changedDays.begin(), c.changedDays.end(), day), c.changedDays.end())
                        << day.text() << " changed";
                }
            }
        }

        f.model->shownMonth().setMonth(otherMonth.noonUTC());
        f.model->shownMonth().reloadVisible();
        EXPECT_FALSE(f.model->shownMonth().loading());
        EXPECT_EQ(shown(f), expandedAlone(f));
        f.model->services().waitForBackgroundWork();
        f.scheduler->runPosted();
    }
}

// Saves while the months they land in are being built: the build, which read the events before
// the saves, takes them as it arrives, so the month shows them with its rows.
TEST(VisibleDaysRead, AMonthBuildingWhenASaveComesTakesTheSaveAsItArrives) {
    const Instant now = DayKey::from(2024, 3, 20).noonUTC(); // window 20 January 2024 to 20 May 2025
    test::ModelFixture f(now, "Europe/Berlin", [](AppModel::Options& options) {
        options.holidayFolder = std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";
    });
    f.preferences.set(pref::holidayCountries, QStringList{QStringLiteral("Germany")});
    f.preferences.set(pref::maxEventsPerCell, 0);
    f.store().saveAll(eventsAroundTheWindow());
    f.store().ensureCategories({"Work"});
    f.model->services().scheduleRebuild(true);
    f.model->services().rebuildScheduler().waitIdle();
    f.scheduler->runPosted();
    f.model->shownMonth().setMonth(DayKey::from(2025, 7, 1).noonUTC());
    f.model->shownMonth().reloadVisible();
    settle(f);

    // A month far from the kept ones: its build has run on its worker, and its rows wait for
    // the GUI thread.
    f.model->shownMonth().setMonth(DayKey::from(2026, 2, 1).noonUTC());
    f.model->shownMonth().reloadVisible();
    ASSERT_TRUE(f.model->shownMonth().builtMonths().building());
    f.model->services().waitForBackgroundWork();
    // Two saves before the rows arrive: a new event in the month, and a series moved in every
    // month it reaches.
    CalendarEvent added = f.model->editing().newEvent(DayKey::from(2026, 2, 18));
    added.subject = "Added far ahead";
    EXPECT_TRUE(f.model->editing().save(added, std::nullopt, std::nullopt, EditScope::allEvents).isOk());
    const CalendarEvent original = stored(f, "Standup");
    CalendarEvent moved = original;
    moved.start += 1h;
    moved.end += 1h;
    EXPECT_TRUE(f.model->editing().save(moved, original, std::nullopt, EditScope::allEvents).isOk());

    f.scheduler->runPosted();
    EXPECT_FALSE(f.model->shownMonth().loading());
    EXPECT_EQ(shown(f), expandedAlone(f));
    f.model->services().waitForBackgroundWork();
    f.scheduler->runPosted();
}

namespace {

// Around the shown month (March 2024, read from 26 January to 7 May): an open daily series, a
// day busier than a cell keeps, a one-off, an all-day event over three days, an event named
// like Good Friday on its day (which hides the holiday) and one beyond the read range.
std::vector<CalendarEvent> eventsAroundTheShownMonth() {
    std::vector<CalendarEvent> list;
    CalendarEvent daily = timed("Standup", DayKey::from(2023, 1, 2), 9h);
    daily.rrule = "FREQ=DAILY";
    daily.categories = {"Work"};
    list.push_back(daily);
    for (int i = 0; i < 12; ++i) {
        list.push_back(timed("Meeting " + std::to_string(10 + i), busyDay, std::chrono::hours{10 + i}));
    }
    list.push_back(timed("Dentist", DayKey::from(2024, 3, 12), 8h));
    list.push_back(allDay("Conference", DayKey::from(2024, 3, 4), DayKey::from(2024, 3, 6)));
    list.push_back(allDay("Karfreitag", DayKey::from(2024, 3, 29), DayKey::from(2024, 3, 29)));
    list.push_back(timed("Far ahead", DayKey::from(2024, 6, 20), 11h));
    return list;
}

const Instant standupOn18March = DayKey::from(2024, 3, 18).startIn(berlin) + 9h;

// One change of the user's to the shown month's events, made through the model as the editor
// makes it.
struct ShownSave {
    const char* name;
    std::function<void(test::ModelFixture&)> change;
    // The days it may change; none named: all of them (a series' rows are all made again).
    std::vector<DayKey> changedDays = {};
};

DayKey march(int day) {
    return DayKey::from(2024, 3, day);
}

const ShownSave shownSaves[] = {
    {"a one-off moved to another day",
     [](test::ModelFixture& f) { saveMoved(f, "Dentist", DayKey::from(2024, 3, 14)); },
     {march(12), march(14)}},
    {"a new event",
     [](test::ModelFixture& f) {
         CalendarEvent event = f.model->editing().newEvent(DayKey::from(2024, 3, 22));
         event.subject = "Added";
         EXPECT_TRUE(f.model->editing().save(event, std::nullopt, std::nullopt, EditScope::allEvents).isOk());
     },
     {march(22)}},
    {"a one-off deleted",
     [](test::ModelFixture& f) {
         EXPECT_TRUE(
             f.model->editing().deleteEvent(stored(f, "Dentist"), std::nullopt, EditScope::allEvents).isOk());
     },
     {march(12)}},
    {"an event of a busy day that no cell keeps deleted",
     [](test::ModelFixture& f) {
         EXPECT_TRUE(
             f.model->editing().deleteEvent(stored(f, "Meeting 21"), std::nullopt, EditScope::allEvents).isOk());
     },
     {busyDay}},
    {"one occurrence of a daily series moved",
     [](test::ModelFixture& f) {
         const CalendarEvent series = stored(f, "Standup");
         CalendarEvent moved = series;
         moved.start = DayKey::from(2024, 3, 19).startIn(berlin) + 15h;
         moved.end = moved.start + 1h;
         EXPECT_TRUE(f.model->editing().save(moved, series, standupOn18March, EditScope::thisEvent).isOk());
     }},
    {"one occurrence of a daily series deleted",
     [](test::ModelFixture& f) {
         EXPECT_TRUE(f.model->editing()
                         .deleteEvent(stored(f, "Standup"), standupOn18March, EditScope::thisEvent)
                         .isOk());
     }},
    {"a whole series moved an hour later",
     [](test::ModelFixture& f) {
         const CalendarEvent original = stored(f, "Standup");
         CalendarEvent event = original;
         event.start += 1h;
         event.end += 1h;
         EXPECT_TRUE(f.model->editing().save(event, original, std::nullopt, EditScope::allEvents).isOk());
     }},
    {"a whole series deleted",
     [](test::ModelFixture& f) {
         EXPECT_TRUE(
             f.model->editing().deleteEvent(stored(f, "Standup"), std::nullopt, EditScope::allEvents).isOk());
     }},
    {"a one-off renamed and moved onto the holiday of its name, which it hides",
     [](test::ModelFixture& f) { saveMoved(f, "Dentist", DayKey::from(2024, 3, 29), "Good Friday"); },
     {march(12), march(29)}},
    {"the event that hid a holiday moved off it, which shows it again",
     [](test::ModelFixture& f) { saveMoved(f, "Karfreitag", DayKey::from(2024, 3, 28)); },
     {march(28), march(29)}},
    {"an event over three days moved",
     [](test::ModelFixture& f) { saveMoved(f, "Conference", DayKey::from(2024, 3, 25)); },
     {march(4), march(5), march(6), march(25), march(26), march(27)}},
    {"an event leaving the read range",
     [](test::ModelFixture& f) { saveMoved(f, "Dentist", DayKey::from(2024, 6, 20)); },
     {march(12)}},
    {"an event entering the read range",
     [](test::ModelFixture& f) { saveMoved(f, "Far ahead", DayKey::from(2024, 3, 21)); },
     {march(21)}},
};

} // namespace

// A save on the shown month reads again only the days it changed, and the visible days end up as
// a whole reload reads them (ids included), under the display filters too.
TEST(VisibleDaysRead, ASaveOnTheShownMonthReadsAgainOnlyTheDaysItChanged) {
    const Filter* const shownFilters[] = {&filters[0], &filters[6]};
    for (const ShownSave& c : shownSaves) {
        for (const Filter* filter : shownFilters) {
            SCOPED_TRACE(std::string(c.name) + ", " + filter->name);
            test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                                 [](AppModel::Options& options) {
                                     options.holidayFolder =
                                         std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";
                                 });
            f.preferences.set(pref::holidayCountries, QStringList{QStringLiteral("Germany")});
            f.preferences.set(pref::maxEventsPerCell, 0);
            filter->set(f.preferences);
            f.store().saveAll(eventsAroundTheShownMonth());
            f.store().ensureCategories({"Work"});
            f.model->services().scheduleRebuild(true);
            f.model->services().rebuildScheduler().waitIdle();
            f.scheduler->runPosted();
            f.model->shownMonth().reloadVisible();
            const SummaryByDay before = f.model->shownMonth().visibleDays();
            ASSERT_FALSE(f.model->shownMonth().patchedDays());

            c.change(f);
            f.scheduler->runPosted();
            const SummaryByDay patched = f.model->shownMonth().visibleDays();
            ASSERT_TRUE(f.model->shownMonth().patchedDays()) << "the save was not followed";
            const std::vector<DayKey> read = *f.model->shownMonth().patchedDays();
            f.model->shownMonth().reloadVisible();
            EXPECT_EQ(patched, f.model->shownMonth().visibleDays());
            if (filter == &filters[0]) {
                EXPECT_NE(patched, before);
            }
            // Only the days the save changed were read again.
            if (!c.changedDays.empty()) {
                for (const DayKey day : read) {
                    EXPECT_NE(std::find(c.changedDays.begin(), c.changedDays.end(), day), c.changedDays.end())
                        << day.text() << " read again";
                }
            }
        }
    }
}

// At start the panel says it is loading while the index it reads is missing (a first start: the
// holidays show at once, the events once the shown months are built) or older than the data (another program
// wrote events: the old index shows meanwhile), and not over an index made from the data as it is; after the
// first rebuild it shows the data and no longer says so.
TEST(VisibleDaysRead, TheStartSaysItIsLoadingUntilTheIndexMatchesTheData) {
    const struct {
        const char* name;
        bool indexed;        // an index stored by an earlier run
        bool writtenOutside; // another program wrote an event after it
        bool loading;
    } cases[] = {
        {.name = "first start", .indexed = false, .writtenOutside = false, .loading = true},
        {.name = "index up to date", .indexed = true, .writtenOutside = false, .loading = false},
        {.name = "index older than the events", .indexed = true, .writtenOutside = true, .loading = true},
    };
    const DayKey goodFriday = DayKey::from(2024, 3, 29);
    const DayKey written = DayKey::from(2024, 3, 21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin", [](AppModel::Options& options) {
            options.holidayFolder = std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";
        });
        f.preferences.set(pref::holidayCountries, QStringList{QStringLiteral("Germany")});
        f.store().saveAll({timed("Dentist", DayKey::from(2024, 3, 12), 8h)});
        if (c.indexed) {
            // As the model's rebuild makes it.
            CalendarStore::RebuildOptions options = f.model->services().indexSettings().options(
                berlin.addMonths(f.clockNow, -7), berlin.addMonths(f.clockNow, 14));
            options.window = CalendarStore::cacheWindow(f.clockNow, berlin);
            f.store().rebuildInstances(options);
        }
        if (c.writtenOutside) {
            CalendarStore other(f.store().url());
            other.save(timed("Written elsewhere", written, 10h));
        }
        const auto shows = [&](DayKey day) {
            const SummaryByDay& days = f.model->shownMonth().visibleDays();
            const auto it = days.find(day);
            return it == days.end() ? 0 : it->second.count;
        };
        f.model->shownMonth().reloadVisible();
        EXPECT_EQ(f.model->shownMonth().loading(), c.loading);
        EXPECT_EQ(shows(goodFriday), 1) << "the holidays show at once";
        EXPECT_EQ(shows(DayKey::from(2024, 3, 12)), c.indexed ? 1 : 0);
        EXPECT_EQ(shows(written), 0);
        if (!c.indexed) {
            // A first start builds the shown months while the index is being made: the events
            // show long before it is written, still said to be loading.
            do {
                f.model->services().waitForBackgroundWork();
                f.scheduler->runPosted();
            } while (f.model->shownMonth().builtMonths().building());
            EXPECT_EQ(shows(DayKey::from(2024, 3, 12)), 1);
            EXPECT_EQ(shows(goodFriday), 1);
            EXPECT_TRUE(f.model->shownMonth().loading());
        }

        f.model->services().scheduleRebuild(true);
        f.model->services().rebuildScheduler().waitIdle();
        f.scheduler->runPosted();
        EXPECT_FALSE(f.model->shownMonth().loading());
        EXPECT_EQ(shows(DayKey::from(2024, 3, 12)), 1);
        EXPECT_EQ(shows(written), c.writtenOutside ? 1 : 0);
    }
}
