// The shown month: its reloads, the rows of a day and the days built beyond the index's window.
// See ShownMonth.h; the display rules themselves live in VisibleDays.
#include "App/Model/ShownMonth.h"

#include "App/Model/IndexSettings.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceRules.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "App/UI/QtText.h"
#include "Store/CalendarStore.h"

#include <QLocale>
#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <malloc.h>
#include <string>

namespace harbinet {
namespace {

// Open calls from up to this long ago roll over to today.
constexpr std::chrono::days rolloverLookback{30};
// The tray popup's next events: from an hour ago to two weeks ahead.
constexpr std::chrono::hours upcomingLookback{1};
constexpr std::chrono::days upcomingHorizon{14};

} // namespace

ShownMonth::ShownMonth(ModelServices& state, QObject* parent)
    : QObject(parent), services_(state), month_(state.zone().startOfDay(state.now())) {
    connect(&services_, &ModelServices::indexChanged, this, &ShownMonth::reloadAfterStoreChange);
}

void ShownMonth::setMonth(Instant month) {
    month_ = month;
    emit monthChanged();
}

void ShownMonth::setPanelIsKey(bool isKey) {
    panelIsKey_ = isKey;
    emit panelIsKeyChanged(isKey);
}

void ShownMonth::reloadAfterStoreChange() {
    ++indexGeneration_;
    // A build ahead of the old generation finishes on its own; its rows are never used.
    ahead_.reset();
    dropOldExpansions();
    reloadVisible();
}

const std::vector<EventInstance>* ShownMonth::rowsOutsideIndex(DayKey from, DayKey to) const {
    const auto index = services_.store().indexState();
    // An index written before it kept its window, or none yet, is read as it is.
    if (!index || index->covers(from, to, services_.zone())) {
        return nullptr;
    }
    // Built further on the side the user walks to, so the next steps come from the same build.
    const bool ahead = walking_ > 0;
    auto used = std::find_if(expansions_.begin(), expansions_.end(), [&](const Expansion& kept) {
        return kept.generation == indexGeneration_ && kept.from <= from && to <= kept.to;
    });
    if (used == expansions_.end()) {
        expansions_.insert(expansions_.begin(), buildExpansion(from, to, ahead));
        dropOldExpansions();
    } else {
        std::rotate(expansions_.begin(), used, used + 1);
    }
    return expansions_.front().rows.get();
}

ShownMonth::Expansion ShownMonth::buildExpansion(DayKey from, DayKey to, bool ahead) const {
    if (ahead_ && ahead_->generation == indexGeneration_ && ahead_->from <= from && to <= ahead_->to) {
        // Built, or being built, ahead of this step: at most the rest of that build is waited for.
        Ahead built = std::move(*ahead_);
        ahead_.reset();
        try {
            return {built.from, built.to, built.generation, built.rows.get()};
        } catch (const std::exception& error) {
            appLog()->warn("The days beyond the index could not be built ahead: {}", error.what());
        }
    }
    // A month step asks for the grid and a month each side: a few months more on the side
    // the user walks to serve the next steps from the same build.
    const DayKey buildFrom = ahead ? from : from.adding(-expansionLeadDays);
    const DayKey buildTo = ahead ? to.adding(expansionLeadDays) : to;
    const IndexSettings settings = services_.indexSettings();
    // Holidays a day either side, as a rebuild's window takes them.
    const CalendarStore::RebuildOptions options = settings.options(
        buildFrom.adding(-2).startIn(services_.zone()), buildTo.adding(3).startIn(services_.zone()));
    return {buildFrom, buildTo, indexGeneration_,
            std::make_shared<const std::vector<EventInstance>>(
                services_.store().instancesExpanded(buildFrom, buildTo, options))};
}

void ShownMonth::buildAhead(DayKey from, DayKey to) {
    const auto index = services_.store().indexState();
    if (!index) {
        return;
    }
    // What the next steps the way the user walks read: a month further for the first, and two
    // more beyond, so a build (most of a second on a busy calendar) starts while the user still
    // has steps to take before it.
    const bool ahead = walking_ > 0;
    constexpr int step = 31;
    constexpr int lookAhead = 3 * step;
    const DayKey nextFrom = ahead ? from.adding(step - 3) : from.adding(-lookAhead - 7);
    const DayKey nextTo = ahead ? to.adding(lookAhead + 7) : to.adding(-step + 3);
    const auto covers = [&](DayKey a, DayKey b) { return a <= nextFrom && nextTo <= b; };
    if (index->covers(nextFrom, nextTo, services_.zone()) ||
        std::any_of(expansions_.begin(), expansions_.end(),
                    [&](const Expansion& kept) {
                        return kept.generation == indexGeneration_ && covers(kept.from, kept.to);
                    }) ||
        (ahead_ && ahead_->generation == indexGeneration_ && covers(ahead_->from, ahead_->to))) {
        return;
    }
    // A month more on the far side, so the build is started again only every few steps.
    const DayKey buildFrom = ahead ? nextFrom : nextFrom.adding(-step);
    const DayKey buildTo = ahead ? nextTo.adding(step) : nextTo;
    CalendarStore::RebuildOptions options = services_.indexSettings().options(
        buildFrom.adding(-2).startIn(services_.zone()), buildTo.adding(3).startIn(services_.zone()));
    auto promise = std::make_shared<std::promise<std::shared_ptr<const std::vector<EventInstance>>>>();
    ahead_ = Ahead{buildFrom, buildTo, indexGeneration_, promise->get_future().share()};
    // The store outlives the model's worker threads (ModelServices::shutdown joins them first).
    CalendarStore* store = &services_.store();
    services_.runInBackground([store, promise, buildFrom, buildTo, options = std::move(options)] {
        try {
            promise->set_value(std::make_shared<const std::vector<EventInstance>>(
                store->instancesExpanded(buildFrom, buildTo, options)));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
}

void ShownMonth::dropOldExpansions() const {
    const std::size_t before = expansions_.size();
    std::erase_if(expansions_, [this](const Expansion& kept) { return kept.generation != indexGeneration_; });
    if (expansions_.size() > keptExpansions) {
        expansions_.resize(keptExpansions);
    }
    if (expansions_.size() != before) {
        // The rows of a busy range come back to the system rather than staying with the
        // allocator, so the memory a walk far ahead took falls when it is over.
        malloc_trim(0);
    }
}

int ShownMonth::firstWeekday() const {
    const int stored = services_.preferences().get(pref::firstWeekday);
    if (stored >= 1 && stored <= 7) {
        return stored;
    }
    // Qt numbers Monday 1 ... Sunday 7; the grid numbers Sunday 1 ... Saturday 7.
    return static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1;
}

std::vector<DayKey> ShownMonth::gridDays() const {
    return visibleDays::gridDays(month_, firstWeekday(), services_.zone());
}

DisplayFilters ShownMonth::displayFilters() const {
    DisplayFilters filters;
    filters.showHolidays = services_.preferences().get(pref::showHolidays);
    filters.dataSource =
        stdText(services_.preferences().find(pref::dataSource).value_or(QStringLiteral("all")));
    if (filters.dataSource != "all") {
        filters.dataSource = sourceRules::shownSource(services_.store().sources(), filters.dataSource);
    }
    for (const QString& name : services_.preferences().get(pref::categoryFilter)) {
        filters.categories.insert(stdText(name));
    }
    filters.showRecurring = services_.preferences().get(pref::showWeeklyRecurring);
    filters.showCompleted = services_.preferences().get(pref::showCompleted);
    return filters;
}

std::size_t ShownMonth::keptPerDay() const {
    if (askedPerDay_ > 0) {
        return askedPerDay_;
    }
    // Before any cell has asked (the first reload after start): a few more rows than a cell of
    // the panel's first size shows. A taller cell reads its day's first rows itself, once; the
    // reloads after keep as many as the cells asked for.
    constexpr int automatic = 8;
    return static_cast<std::size_t>(std::max(automatic, services_.preferences().get(pref::maxEventsPerCell)));
}

void ShownMonth::reloadVisible() {
    const std::vector<DayKey> grid = gridDays();
    if (grid.empty()) {
        return;
    }
    const auto range = visibleDays::readRange(grid, services_.zone());
    const DisplayFilters filters = displayFilters();

    const Instant current = services_.now();
    const DayKey today = DayKey::from(current, services_.zone());
    std::vector<EventInstance> calls;
    if (services_.preferences().get(pref::rollverCallsToToday)) {
        const Instant startOfToday = services_.zone().startOfDay(current);
        for (const CalendarEvent& call :
             services_.store().openCalls(startOfToday, startOfToday - rolloverLookback)) {
            if (filters.dataSource == "all" || call.sourceId == filters.dataSource) {
                const QString emoji = services_.preferences().emoji(
                    QString::fromStdString(call.subject), QString::fromStdString(call.activityType));
                calls.push_back(visibleDays::rolledOverCall(call, today, stdText(emoji)));
            }
        }
    }
    const auto [from, to] = range;
    DaySummaries days(keptPerDay(), services_.zone(), from, to);
    askedPerDay_ = 0;
    if (!readSummaries(days, grid, from, to, filters)) {
        // A failed read shows no rows, as an empty index does, rather than a part of them.
        days = DaySummaries(days.keep(), services_.zone(), from, to);
    }
    // The next step out of the window is built while the user looks at this month.
    buildAhead(from, to);
    for (const EventInstance& call : calls) {
        days.addOn(today, call);
    }
    visibleDays_ = days.take();
    loadedRange_ = range;
    loadedGrid_ = {grid.front(), grid.back()};
    loadedFilters_ = filters;
    loadedCalls_ = std::move(calls);
    loadedToday_ = today;
    services_.bumpRevision();
}

bool ShownMonth::readSummaries(DaySummaries& days, const std::vector<DayKey>& grid, DayKey from, DayKey to,
                               const DisplayFilters& filters) const {
    if (const auto* rows = rowsOutsideIndex(from, to)) {
        // Days the stored index does not hold: every row of the range, built for them.
        for (const EventInstance& row : *rows) {
            if (row.displayDay <= to && visibleDays::isShown(row, filters)) {
                days.add(row);
            }
        }
        return true;
    }
    constexpr int reach = visibleDays::maxSpreadDays - 1;
    // The counts come from the rebuild's tally, the rows that cover several days are read
    // whole, and of the grid's days only the first one-day rows: a busy day holds hundreds.
    CalendarStore::DayRangeVisitor visitor;
    visitor.count = [&](DayCount&& count) {
        if (visibleDays::isShown(count, filters)) {
            days.countOn(count.day, count.instances, count.isHoliday);
        }
    };
    visitor.spanning = [&](EventInstance&& row) {
        if (visibleDays::isShown(row, filters)) {
            days.add(row);
        }
    };
    visitor.oneDay = [&](DayKey day, EventInstance&& row) {
        return !visibleDays::isShown(row, filters) || days.offerOn(day, row);
    };
    if (services_.store().visitDayRange(from, to, reach, grid, visitor)) {
        return true;
    }
    // An index without the tally (or a failed read): every row of the range, counted as read.
    days = DaySummaries(days.keep(), services_.zone(), from, to);
    return services_.store().visitInstancesReaching(from, to, reach, visitor.spanning);
}

std::vector<EventInstance> ShownMonth::firstInstancesOn(DayKey day, std::size_t wanted) const {
    DaySummaries days(wanted, services_.zone(), day, day);
    if (!readSummaries(days, {day}, day, day, loadedFilters_)) {
        return {};
    }
    if (day == loadedToday_) {
        for (const EventInstance& call : loadedCalls_) {
            days.addOn(day, call);
        }
    }
    SummaryByDay read = days.take();
    const auto it = read.find(day);
    return it == read.end() ? std::vector<EventInstance>{} : std::move(it->second.first);
}

std::vector<EventInstance> ShownMonth::instancesOn(DayKey day) const {
    if (services_.revision() == 0) {
        return {};
    }
    std::vector<EventInstance> rows;
    if (const auto* outside = rowsOutsideIndex(day, day)) {
        // No row is entered on more than `maxSpreadDays` days: the older ones are passed over
        // before their last day is worked out in the zone (a print asks for every day of a grid).
        const DayKey earliest = day.adding(-(visibleDays::maxSpreadDays - 1));
        for (const EventInstance& row : *outside) {
            if (row.displayDay <= day && row.displayDay >= earliest && row.lastDay(services_.zone()) >= day) {
                rows.push_back(row);
            }
        }
    } else {
        rows = services_.store().instancesCovering(day, visibleDays::maxSpreadDays - 1);
    }
    std::vector<EventInstance> calls;
    if (day == loadedToday_) {
        calls = loadedCalls_;
    }
    InstancesByDay byDay = visibleDays::build(rows, loadedFilters_, calls, loadedToday_, services_.zone());
    const auto it = byDay.find(day);
    return it == byDay.end() ? std::vector<EventInstance>{} : std::move(it->second);
}

DaySummary ShownMonth::daySummary(DayKey day, int limit) const {
    const std::size_t wanted = static_cast<std::size_t>(std::max(limit, 0));
    DaySummary summary;
    if (day < loadedRange_.first || day > loadedRange_.second) {
        // Not loaded: a grid asks for such days only between a change of month and its reload.
        return summary;
    }
    if (const auto it = visibleDays_.find(day); it != visibleDays_.end()) {
        summary = it->second;
    }
    const std::size_t available = static_cast<std::size_t>(summary.count);
    const bool gridDay = day >= loadedGrid_.first && day <= loadedGrid_.second;
    // Only the grid's days have their first rows read; the others are asked for between a
    // change of month and its reload, and the reload brings their rows.
    if (gridDay) {
        askedPerDay_ = std::max(askedPerDay_, wanted);
        if (summary.first.size() < std::min(wanted, available)) {
            // A cell taller than the kept rows fill: read as many as it shows.
            summary.first = firstInstancesOn(day, wanted);
        }
    }
    if (summary.first.size() > wanted) {
        summary.first.resize(wanted);
    }
    return summary;
}

std::vector<EventInstance> ShownMonth::upcoming() const {
    constexpr std::size_t shown = 3;
    const Instant current = services_.now();
    const std::string source = displayFilters().dataSource;
    // From an hour ago, the first three that have not ended or are all-day today, of the
    // source the views show. For one source the rows are read in growing pages and the
    // others' dropped, so a busy other source cannot push that source's next events out.
    for (std::size_t asked = shown;; asked *= 10) {
        std::vector<EventInstance> rows = services_.store().upcomingInstances(
            current - upcomingLookback, current + upcomingHorizon, current,
            DayKey::from(current, services_.zone()),
            static_cast<int>(std::min<std::size_t>(asked, std::numeric_limits<int>::max())));
        const bool readAll = rows.size() < asked;
        if (source != "all") {
            std::erase_if(rows, [&](const EventInstance& row) { return row.sourceId != source; });
        }
        if (rows.size() >= shown || readAll) {
            rows.resize(std::min(rows.size(), shown));
            return rows;
        }
    }
}

void ShownMonth::shiftMonth(int months) {
    walking_ = months < 0 ? -1 : 1;
    month_ = services_.zone().addMonths(month_, months);
    // Reloaded first, so the views build the new month once, from its rows, not once from the
    // rows of the month they leave.
    reloadVisible();
    emit monthChanged();
}

} // namespace harbinet
