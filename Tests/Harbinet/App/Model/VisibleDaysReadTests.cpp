// The reload as the month views see it, read from a rebuilt index: under every display filter,
// each day of the read range has the counts of its whole list (what visibleDays::build makes of
// every row reaching the range) and each day of the grid the first rows of that list, whether
// the counts come from the rebuild's tally or, for an index written without one, from the rows.
// A day's whole list (the day view, a tall cell) is the same list. Months outside the stored
// index's window show what a rebuild covering them would store.
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/VisibleDays.h"
#include "QtSupport/ModelFixture.h"
#include "QtSupport/WholeDaySummary.h"
#include "SourceDir.h"
#include "Store/SQLiteDB.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace harbinet;
using namespace std::chrono_literals;

namespace {

const Calendar berlin = *Calendar::named("Europe/Berlin");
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
            for (const DayKey day : {busyDay, DayKey::from(2024, 3, 1), DayKey::from(2024, 3, 22)}) {
                const auto it = want.find(day);
                const auto whole = f.model->shownMonth().instancesOn(day);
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

        // The index of today, and the month's days built on demand where it does not reach.
        rebuildAt(now);
        EXPECT_EQ(f.store().indexState()->window, CalendarStore::cacheWindow(now, berlin));
        SummaryByDay got = withoutIds(f.model->shownMonth().visibleDays());
        for (auto& [day, summary] : got) {
            if (day < grid.front() || day > grid.back()) {
                summary.first.clear();
            }
        }
        std::erase_if(got, [](const auto& entry) { return entry.second.count == 0; });
        EXPECT_EQ(got, want);
        std::vector<EventInstance> gotDay = f.model->shownMonth().instancesOn(sampleDay);
        clearIds(gotDay);
        EXPECT_EQ(gotDay, wantDay);
        EXPECT_FALSE(gotDay.empty());
    }
}

// Beyond the window the next step's days are built ahead on a worker thread, and the last ranges
// are kept: a walk out of the window and back, and months far in both directions, show exactly
// what a build on demand for each month alone shows.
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
    std::vector<std::pair<Instant, SummaryByDay>> walked;
    f.model->shownMonth().setMonth(DayKey::from(2024, 3, 1).noonUTC());
    f.model->shownMonth().reloadVisible();
    const int steps[] = {19, -26};
    for (const int leg : steps) {
        for (int i = 0; i < std::abs(leg); ++i) {
            if (i % 3 != 2) {
                f.model->services().waitForBackgroundWork();
            }
            f.model->shownMonth().shiftMonth(leg > 0 ? 1 : -1);
            walked.emplace_back(f.model->shownMonth().month(), withoutIds(f.model->shownMonth().visibleDays()));
        }
    }
    ASSERT_EQ(walked.size(), 45u);
    for (const auto& [month, days] : walked) {
        SCOPED_TRACE(DayKey::from(month, berlin).value);
        // What the month shows built alone: every kept range dropped by a change notice.
        f.model->shownMonth().setMonth(month);
        f.model->shownMonth().reloadAfterStoreChange();
        EXPECT_EQ(withoutIds(f.model->shownMonth().visibleDays()), days);
    }
    f.model->services().waitForBackgroundWork();
}
