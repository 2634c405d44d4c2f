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
#include "Instances/InstanceBuilder.h"
#include "Store/CalendarStore.h"

#include <QLocale>
#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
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

ShownMonth::ShownMonth(ModelServices& state, QObject* parent)
    : QObject(parent), services_(state), month_(state.zone().startOfDay(state.now())),
      months_(std::make_unique<BuiltMonths>(state, [this] { monthBuilt(); })) {
    connect(&services_, &ModelServices::indexChanged, this, &ShownMonth::reloadAfterStoreChange);
    // A write that updated the index names its events: the built months take the change at
    // once, and the change notice the write sent is not a rebuild's.
    connect(&services_, &ModelServices::indexFollowed, this,
            [this](const std::vector<std::int64_t>& changed, int notices) {
                months_->followWrite(changed);
                followedNotices_ += notices;
            });
    connect(&services_, &ModelServices::rebuildFinished, this, [this] {
        if (indexAwaited_) {
            indexAwaited_ = false;
            // A rebuild that failed leaves no index: the panel stops saying it is loading. One
            // that succeeded has reloaded already (its change notice comes first).
            if (loading_) {
                reloadVisible();
            }
        }
    });
    connect(&services_, &ModelServices::storeReplaced, this, [this] {
        months_->clear();
        followedNotices_ = 0;
        // The new store's index may not be written yet: its rebuild follows.
        indexAwaited_ = true;
    });
}

ShownMonth::~ShownMonth() = default;

void ShownMonth::setMonth(Instant month) {
    month_ = month;
    emit monthChanged();
}

void ShownMonth::setPanelIsKey(bool isKey) {
    panelIsKey_ = isKey;
    emit panelIsKeyChanged(isKey);
}

void ShownMonth::reloadAfterStoreChange() {
    if (followedNotices_ > 0) {
        // The notice of a followed write: the built months took its change already.
        --followedNotices_;
    } else {
        months_->rebuilt();
    }
    reloadVisible();
}

bool ShownMonth::beyondIndex(DayKey from, DayKey to) const {
    const auto index = services_.store().indexState();
    return index && !index->covers(from, to, services_.zone());
}

void ShownMonth::monthBuilt() {
    if (loadedFar_ && (loading_ || loadedStale_)) {
        reloadVisible();
    }
}

void ShownMonth::addHolidaysWhileLoading(DaySummaries& days, DayKey from, DayKey to,
                                         const std::vector<DayKey>& missing,
                                         const DisplayFilters& filters) const {
    if (!filters.showHolidays) {
        return;
    }
    const CalendarStore::RebuildOptions options = services_.indexSettings().options(
        from.adding(-2).startIn(services_.zone()), to.adding(3).startIn(services_.zone()));
    for (const HolidayInstance& holiday : options.holidays) {
        const DayKey day = DayKey::utc(holiday.date);
        if (day < from || day > to) {
            continue;
        }
        // Only the days no ready rows serve (every day, before the first index).
        const bool waited = missing.empty() || std::any_of(missing.begin(), missing.end(), [&](DayKey month) {
                                return month.year() == day.year() && month.month() == day.month();
                            });
        if (!waited) {
            continue;
        }
        const EventInstance row = instanceBuilder::holidayRow(holiday).toInstance();
        if (visibleDays::isShown(row, filters)) {
            days.add(row);
        }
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
    const bool far = beyondIndex(from, to);
    if (far) {
        months_->want(from, to);
    }
    std::vector<DayKey> missing;
    bool stale = false;
    if (!readSummaries(days, grid, from, to, filters, &missing, &stale)) {
        // A failed read shows no rows, as an empty index does, rather than a part of them.
        days = DaySummaries(days.keep(), services_.zone(), from, to);
    }
    // Before the first index (a first start) the panel would look like an empty calendar.
    const bool firstIndex = indexAwaited_ && !services_.store().indexState();
    if (!missing.empty() || (firstIndex && days.empty())) {
        addHolidaysWhileLoading(days, from, to, missing, filters);
    }
    loading_ = !missing.empty() || firstIndex;
    loadedStale_ = stale;
    loadedFar_ = far;
    // The months the next steps the way the user walks will read are built while the user looks
    // at this one.
    constexpr int lookAhead = 3;
    const Calendar& zone = services_.zone();
    const DayKey aheadFrom = DayKey::from(zone.addMonths(from.startIn(zone), walking_ * lookAhead), zone);
    const DayKey aheadTo = DayKey::from(zone.addMonths(to.startIn(zone), walking_ * lookAhead), zone);
    if (beyondIndex(aheadFrom, aheadTo)) {
        months_->prefetch(walking_ > 0 ? to.adding(1) : aheadFrom, walking_ > 0 ? aheadTo : from.adding(-1));
    }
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
                               const DisplayFilters& filters, std::vector<DayKey>* missing,
                               bool* stale) const {
    if (beyondIndex(from, to)) {
        // Days the stored index does not hold: every row of the months built for them so far.
        const BuiltMonths::Found found = months_->rows(from, to);
        BuiltMonths::visit(found, [&](const EventInstance& row) {
            if (row.displayDay <= to && visibleDays::isShown(row, filters)) {
                days.add(row);
            }
        });
        if (missing != nullptr) {
            *missing = found.missing;
        }
        if (stale != nullptr) {
            *stale = found.stale;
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
    if (beyondIndex(day, day)) {
        // A day's whole list (a print, the day view) is complete: its month is built now when
        // it is not yet. No row is entered on more than `maxSpreadDays` days: the older ones
        // are passed over before their last day is worked out in the zone.
        const DayKey earliest = day.adding(-(visibleDays::maxSpreadDays - 1));
        BuiltMonths::visit(months_->rowsNow(day, day), [&](const EventInstance& row) {
            if (row.displayDay <= day && row.displayDay >= earliest && row.lastDay(services_.zone()) >= day) {
                rows.push_back(row);
            }
        });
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

namespace {

// The days a print reads on a worker thread: a copy of what `instancesOn` reads them with.
// The rows beyond the index's window are looked up by display day rather than scanned for every
// day (a busy range holds a hundred thousand rows and a print reads a whole grid).
class DayReaderState {
public:
    DayReaderState(CalendarStore& store, Calendar zone, DisplayFilters filters,
                   std::vector<EventInstance> calls, DayKey today, BuiltMonths::Found built,
                   std::function<std::vector<EventInstance>()> buildOutside)
        : store_(store), zone_(std::move(zone)), filters_(std::move(filters)), calls_(std::move(calls)),
          today_(today), index_(store.indexState()), built_(std::move(built)),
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
                const EventInstance& row = *outside_[i];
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
    // Points at the rows beyond the window once: the built months' when every month was ready
    // (they are kept alive by `built_`), else a build of the whole range made here.
    void indexOutside() {
        if (indexed_) {
            return;
        }
        indexed_ = true;
        if (built_.missing.empty()) {
            BuiltMonths::visit(built_, [this](const EventInstance& row) { outside_.push_back(&row); });
        } else {
            built_ = {};
            built_.parts.push_back(std::make_shared<const BuiltMonths::Rows>(buildOutside_()));
            for (const EventInstance& row : *built_.parts.front()) {
                outside_.push_back(&row);
            }
        }
        for (std::size_t i = 0; i < outside_.size(); ++i) {
            byDisplayDay_.emplace(outside_[i]->displayDay, i);
        }
    }

    CalendarStore& store_;
    Calendar zone_;
    DisplayFilters filters_;
    std::vector<EventInstance> calls_;
    DayKey today_;
    std::optional<CalendarStore::IndexState> index_;
    std::mutex mutex_; // guards what follows
    BuiltMonths::Found built_;
    std::function<std::vector<EventInstance>()> buildOutside_;
    std::vector<const EventInstance*> outside_;
    std::multimap<DayKey, std::size_t> byDisplayDay_;
    bool indexed_ = false;
};

} // namespace

std::function<std::vector<EventInstance>(DayKey)> ShownMonth::dayReader() const {
    if (services_.revision() == 0) {
        return [](DayKey) { return std::vector<EventInstance>{}; };
    }
    const DayKey from = loadedRange_.first;
    const DayKey to = loadedRange_.second;
    // The months beyond the window that are built already; the others are built as a step
    // would build them, on the reader's thread.
    BuiltMonths::Found built;
    if (beyondIndex(from, to)) {
        built = months_->rows(from, to);
    }
    const CalendarStore::RebuildOptions options = services_.indexSettings().options(
        from.adding(-2).startIn(services_.zone()), to.adding(3).startIn(services_.zone()));
    CalendarStore* store = &services_.store();
    auto reader = std::make_shared<DayReaderState>(
        services_.store(), services_.zone(), loadedFilters_, loadedCalls_, loadedToday_, std::move(built),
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
