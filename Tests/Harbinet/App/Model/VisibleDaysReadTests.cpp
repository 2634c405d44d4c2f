// The reload as the month views see it, read from a rebuilt index: under every display filter,
// each day of the read range has the counts of its whole list (what visibleDays::build makes of
// every row reaching the range) and each day of the grid the first rows of that list, whether
// the counts come from the rebuild's tally or, for an index written without one, from the rows.
// A day's whole list (the day view, a tall cell) is the same list.
#include "App/Model/VisibleDays.h"
#include "QtSupport/ModelFixture.h"
#include "QtSupport/WholeDaySummary.h"
#include "Store/SQLiteDB.h"

#include <gtest/gtest.h>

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
        const std::vector<DayKey> grid = model->gridDays();
        const auto [from, to] = visibleDays::readRange(grid, berlin);
        SummaryByDay result;
        for (auto& [day, list] :
             visibleDays::build(store().instances(from, to), model->displayFilters(), {}, {}, berlin)) {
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
        model->reloadVisible();
        const std::vector<DayKey> grid = model->gridDays();
        SummaryByDay result = model->visibleDays();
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
                const auto whole = f.model->instancesOn(day);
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
        f.model->reloadVisible();
        (void)f.model->daySummary(busyDay, 3);
        f.model->reloadVisible();
        const auto whole = f.model->instancesOn(busyDay);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(f.model->visibleDays().at(busyDay).first.size(), std::min<std::size_t>(3, whole.size()));
        for (const std::size_t taller : {std::size_t{5}, whole.size() + 1}) {
            const DaySummary summary = f.model->daySummary(busyDay, static_cast<int>(taller));
            const std::size_t shown = std::min(taller, whole.size());
            ASSERT_EQ(summary.first.size(), shown);
            EXPECT_EQ(summary.count, static_cast<int>(whole.size()));
            EXPECT_TRUE(std::equal(summary.first.begin(), summary.first.end(), whole.begin()));
        }
    }
}
