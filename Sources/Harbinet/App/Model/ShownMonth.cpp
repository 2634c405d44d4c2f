// The shown month: its reloads, the rows of a day and the days built beyond the index's window.
// See ShownMonth.h; the display rules themselves live in VisibleDays.
#include "App/Model/ShownMonth.h"

#include "App/Model/IndexSettings.h"
#include "App/Model/ModelState.h"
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
#include <map>
#include <mutex>
#include <string>

namespace harbinet {
namespace {

// Open calls from up to this long ago roll over to today.
constexpr std::chrono::days rolloverLookback{30};
// The tray popup's next events: from an hour ago to two weeks ahead.
constexpr std::chrono::hours upcomingLookback{1};
constexpr std::chrono::days upcomingHorizon{14};

} // namespace

ShownMonth::ShownMonth(ModelState& state, QObject* parent)
    : QObject(parent), state_(state), month_(state.zone().startOfDay(state.now())) {
    connect(&state_, &ModelState::indexChanged, this, &ShownMonth::reloadAfterStoreChange);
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
    const auto index = state_.store().indexState();
    // An index written before it kept its window, or none yet, is read as it is.
    if (!index || index->covers(from, to, state_.zone())) {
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
    const IndexSettings settings = state_.indexSettings();
    // Holidays a day either side, as a rebuild's window takes them.
    const CalendarStore::RebuildOptions options =
        settings.options(buildFrom.adding(-2).startIn(state_.zone()), buildTo.adding(3).startIn(state_.zone()));
    return {buildFrom, buildTo, indexGeneration_,
            std::make_shared<const std::vector<EventInstance>>(
                state_.store().instancesExpanded(buildFrom, buildTo, options))};
}

void ShownMonth::buildAhead(DayKey from, DayKey to) {
    const auto index = state_.store().indexState();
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
    if (index->covers(nextFrom, nextTo, state_.zone()) ||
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
    CalendarStore::RebuildOptions options = state_.indexSettings().options(
        buildFrom.adding(-2).startIn(state_.zone()), buildTo.adding(3).startIn(state_.zone()));
    auto promise = std::make_shared<std::promise<std::shared_ptr<const std::vector<EventInstance>>>>();
    ahead_ = Ahead{buildFrom, buildTo, indexGeneration_, promise->get_future().share()};
    // The store outlives the model's worker threads (ModelState::shutdown joins them first).
    CalendarStore* store = &state_.store();
    state_.runInBackground([store, promise, buildFrom, buildTo, options = std::move(options)] {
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
    const int stored = state_.preferences().get(pref::firstWeekday);
    if (stored >= 1 && stored <= 7) {
        return stored;
    }
    // Qt numbers Monday 1 ... Sunday 7; the grid numbers Sunday 1 ... Saturday 7.
    return static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1;
}

std::vector<DayKey> ShownMonth::gridDays() const {
    return visibleDays::gridDays(month_, firstWeekday(), state_.zone());
}

DisplayFilters ShownMonth::displayFilters() const {
    DisplayFilters filters;
    filters.showHolidays = state_.preferences().get(pref::showHolidays);
    filters.dataSource = stdText(state_.preferences().find(pref::dataSource).value_or(QStringLiteral("all")));
    if (filters.dataSource != "all") {
        filters.dataSource = sourceRules::shownSource(state_.store().sources(), filters.dataSource);
    }
    for (const QString& name : state_.preferences().get(pref::categoryFilter)) {
        filters.categories.insert(stdText(name));
    }
    filters.showRecurring = state_.preferences().get(pref::showWeeklyRecurring);
    filters.showCompleted = state_.preferences().get(pref::showCompleted);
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
    return static_cast<std::size_t>(std::max(automatic, state_.preferences().get(pref::maxEventsPerCell)));
}

void ShownMonth::reloadVisible() {
    const std::vector<DayKey> grid = gridDays();
    if (grid.empty()) {
        return;
    }
    const auto range = visibleDays::readRange(grid, state_.zone());
    const DisplayFilters filters = displayFilters();

    const Instant current = state_.now();
    const DayKey today = DayKey::from(current, state_.zone());
    std::vector<EventInstance> calls;
    if (state_.preferences().get(pref::rollverCallsToToday)) {
        const Instant startOfToday = state_.zone().startOfDay(current);
        for (const CalendarEvent& call :
             state_.store().openCalls(startOfToday, startOfToday - rolloverLookback)) {
            if (filters.dataSource == "all" || call.sourceId == filters.dataSource) {
                const QString emoji = state_.preferences().emoji(QString::fromStdString(call.subject),
                                                                 QString::fromStdString(call.activityType));
                calls.push_back(visibleDays::rolledOverCall(call, today, stdText(emoji)));
            }
        }
    }
    const auto [from, to] = range;
    DaySummaries days(keptPerDay(), state_.zone(), from, to);
    askedPerDay_ = 0;
    if (!readSummaries(days, grid, from, to, filters)) {
        // A failed read shows no rows, as an empty index does, rather than a part of them.
        days = DaySummaries(days.keep(), state_.zone(), from, to);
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
    state_.bumpRevision();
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
    if (state_.store().visitDayRange(from, to, reach, grid, visitor)) {
        return true;
    }
    // An index without the tally (or a failed read): every row of the range, counted as read.
    days = DaySummaries(days.keep(), state_.zone(), from, to);
    return state_.store().visitInstancesReaching(from, to, reach, visitor.spanning);
}

std::vector<EventInstance> ShownMonth::firstInstancesOn(DayKey day, std::size_t wanted) const {
    DaySummaries days(wanted, state_.zone(), day, day);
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
    if (state_.revision() == 0) {
        return {};
    }
    std::vector<EventInstance> rows;
    if (const auto* outside = rowsOutsideIndex(day, day)) {
        // No row is entered on more than `maxSpreadDays` days: the older ones are passed over
        // before their last day is worked out in the zone (a print asks for every day of a grid).
        const DayKey earliest = day.adding(-(visibleDays::maxSpreadDays - 1));
        for (const EventInstance& row : *outside) {
            if (row.displayDay <= day && row.displayDay >= earliest && row.lastDay(state_.zone()) >= day) {
                rows.push_back(row);
            }
        }
    } else {
        rows = state_.store().instancesCovering(day, visibleDays::maxSpreadDays - 1);
    }
    std::vector<EventInstance> calls;
    if (day == loadedToday_) {
        calls = loadedCalls_;
    }
    InstancesByDay byDay = visibleDays::build(rows, loadedFilters_, calls, loadedToday_, state_.zone());
    const auto it = byDay.find(day);
    return it == byDay.end() ? std::vector<EventInstance>{} : std::move(it->second);
}

namespace {

// The days a print reads on a worker thread: a copy of what `instancesOn` reads them with.
// The rows beyond the index's window are looked up by display day rather than scanned for every
// day (a busy range holds a hundred thousand rows and a print reads a whole grid).
class DayReaderState {
public:
    DayReaderState(CalendarStore& store, Calendar zone, DisplayFilters filters,
                   std::vector<EventInstance> calls, DayKey today,
                   std::shared_ptr<const std::vector<EventInstance>> outside,
                   std::function<std::vector<EventInstance>()> buildOutside)
        : store_(store), zone_(std::move(zone)), filters_(std::move(filters)), calls_(std::move(calls)),
          today_(today), index_(store.indexState()), outside_(std::move(outside)),
          buildOutside_(std::move(buildOutside)) {}

    std::vector<EventInstance> read(DayKey day) {
        std::vector<EventInstance> rows;
        if (!index_ || index_->covers(day, day, zone_)) {
            rows = store_.instancesCovering(day, visibleDays::maxSpreadDays - 1);
        } else {
            const std::lock_guard lock(mutex_);
            indexOutside();
            // No row is entered on more than `maxSpreadDays` days; the rows keep their order.
            const auto first = byDisplayDay_.lower_bound(day.adding(-(visibleDays::maxSpreadDays - 1)));
            const auto last = byDisplayDay_.upper_bound(day);
            std::vector<std::size_t> found;
            for (auto it = first; it != last; ++it) {
                found.push_back(it->second);
            }
            std::sort(found.begin(), found.end());
            for (const std::size_t i : found) {
                const EventInstance& row = (*outside_)[i];
                if (row.lastDay(zone_) >= day) {
                    rows.push_back(row);
                }
            }
        }
        const std::vector<EventInstance> none;
        InstancesByDay byDay =
            visibleDays::build(rows, filters_, day == today_ ? calls_ : none, today_, zone_);
        const auto it = byDay.find(day);
        return it == byDay.end() ? std::vector<EventInstance>{} : std::move(it->second);
    }

private:
    void indexOutside() {
        if (!byDisplayDay_.empty() || indexed_) {
            return;
        }
        indexed_ = true;
        if (!outside_) {
            outside_ = std::make_shared<const std::vector<EventInstance>>(buildOutside_());
        }
        for (std::size_t i = 0; i < outside_->size(); ++i) {
            byDisplayDay_.emplace((*outside_)[i].displayDay, i);
        }
    }

    CalendarStore& store_;
    Calendar zone_;
    DisplayFilters filters_;
    std::vector<EventInstance> calls_;
    DayKey today_;
    std::optional<CalendarStore::IndexState> index_;
    std::mutex mutex_; // guards what follows
    std::shared_ptr<const std::vector<EventInstance>> outside_;
    std::function<std::vector<EventInstance>()> buildOutside_;
    std::multimap<DayKey, std::size_t> byDisplayDay_;
    bool indexed_ = false;
};

} // namespace

std::function<std::vector<EventInstance>(DayKey)> ShownMonth::dayReader() const {
    if (state_.revision() == 0) {
        return [](DayKey) { return std::vector<EventInstance>{}; };
    }
    // The rows kept for the days of the last reload beyond the index's window, if any.
    std::shared_ptr<const std::vector<EventInstance>> outside;
    for (const Expansion& kept : expansions_) {
        if (kept.generation == indexGeneration_ && kept.from <= loadedRange_.first &&
            loadedRange_.second <= kept.to) {
            outside = kept.rows;
            break;
        }
    }
    // Else those days are built as a step would build them (on the reader's thread).
    const DayKey from = loadedRange_.first;
    const DayKey to = loadedRange_.second;
    const CalendarStore::RebuildOptions options = state_.indexSettings().options(
        from.adding(-2).startIn(state_.zone()), to.adding(3).startIn(state_.zone()));
    CalendarStore* store = &state_.store();
    auto reader = std::make_shared<DayReaderState>(
        state_.store(), state_.zone(), loadedFilters_, loadedCalls_, loadedToday_, std::move(outside),
        [store, from, to, options] { return store->instancesExpanded(from, to, options); });
    return [reader](DayKey day) { return reader->read(day); };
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
    const Instant current = state_.now();
    const std::string source = displayFilters().dataSource;
    // From an hour ago, the first three that have not ended or are all-day today, of the
    // source the views show. For one source the rows are read in growing pages and the
    // others' dropped, so a busy other source cannot push that source's next events out.
    for (std::size_t asked = shown;; asked *= 10) {
        std::vector<EventInstance> rows = state_.store().upcomingInstances(
            current - upcomingLookback, current + upcomingHorizon, current, DayKey::from(current, state_.zone()),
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
    month_ = state_.zone().addMonths(month_, months);
    // Reloaded first, so the views build the new month once, from its rows, not once from the
    // rows of the month they leave.
    reloadVisible();
    emit monthChanged();
}

} // namespace harbinet
