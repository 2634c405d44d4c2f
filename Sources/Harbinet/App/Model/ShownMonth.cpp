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
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>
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
                followedIds_.insert(followedIds_.end(), changed.begin(), changed.end());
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
        followedIds_.clear();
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
        // The notice of a followed write: the built months took its change already, and the
        // visible days need only the days it changed read again.
        --followedNotices_;
        const std::vector<std::int64_t> changed = std::move(followedIds_);
        followedIds_.clear();
        if (!patchVisible(changed)) {
            reloadVisible();
        }
        return;
    }
    months_->rebuilt();
    followedIds_.clear();
    reloadVisible();
}

bool ShownMonth::beyondIndex(DayKey from, DayKey to) const {
    const auto index = services_.store().indexState();
    if (!index) {
        // Before the first index (a first start, a new database) its rebuild takes seconds on a
        // busy calendar: the shown months are built as those beyond a window are, in a fraction
        // of that, and read from there until the index is written.
        return indexAwaited_;
    }
    return !index->covers(from, to, services_.zone());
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

    const DayKey today = DayKey::from(services_.now(), services_.zone());
    std::vector<EventInstance> calls = rolledOverCalls(filters, today);
    const auto [from, to] = range;
    DaySummaries days(keptPerDay(), services_.zone(), from, to);
    askedPerDay_ = 0;
    const bool far = beyondIndex(from, to);
    if (far) {
        months_->want(from, to);
    }
    std::vector<DayKey> missing;
    bool stale = false;
    ReadSigns signs;
    if (!readSummaries(days, grid, from, to, filters, &missing, &stale, &signs)) {
        // A failed read shows no rows, as an empty index does, rather than a part of them.
        days = DaySummaries(days.keep(), services_.zone(), from, to);
        signs = {};
    }
    // Before the first index (a first start) the panel would look like an empty calendar.
    const bool firstIndex = indexAwaited_ && !services_.store().indexState();
    if (!missing.empty() || (firstIndex && days.empty())) {
        addHolidaysWhileLoading(days, from, to, missing, filters);
    }
    // An index stored before writes it has not taken (another program's, or this one's before
    // it quit) is shown until the first rebuild makes it again, and said to be loading.
    const bool staleIndex = indexAwaited_ && !firstIndex && !services_.store().indexMatchesData();
    loading_ = !missing.empty() || firstIndex || staleIndex;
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
    loadedKeep_ = days.keep();
    signs.complete = signs.complete && !loading_;
    loadedSigns_ = std::move(signs);
    patchedDays_.reset();
    services_.bumpRevision();
}

std::vector<EventInstance> ShownMonth::rolledOverCalls(const DisplayFilters& filters, DayKey today) const {
    std::vector<EventInstance> calls;
    if (!services_.preferences().get(pref::rollverCallsToToday)) {
        return calls;
    }
    const Instant startOfToday = services_.zone().startOfDay(services_.now());
    for (const CalendarEvent& call : services_.store().openCalls(startOfToday, startOfToday - rolloverLookback)) {
        if (filters.dataSource == "all" || call.sourceId == filters.dataSource) {
            const QString emoji = services_.preferences().emoji(QString::fromStdString(call.subject),
                                                                QString::fromStdString(call.activityType));
            calls.push_back(visibleDays::rolledOverCall(call, today, stdText(emoji)));
        }
    }
    return calls;
}

bool ShownMonth::patchVisible(const std::vector<std::int64_t>& changed) {
    if (services_.revision() == 0 || !loadedSigns_.complete) {
        return false;
    }
    // Only the reload's own grid, filters, day and kept rows can be patched.
    const std::vector<DayKey> grid = gridDays();
    if (grid.empty() || std::pair(grid.front(), grid.back()) != loadedGrid_ || keptPerDay() != loadedKeep_) {
        return false;
    }
    const DisplayFilters filters = displayFilters();
    const Calendar& zone = services_.zone();
    const DayKey today = DayKey::from(services_.now(), zone);
    const DayKey from = loadedRange_.first;
    const DayKey to = loadedRange_.second;
    if (filters != loadedFilters_ || today != loadedToday_ || beyondIndex(from, to)) {
        return false;
    }
    CalendarStore& store = services_.store();
    constexpr int reach = visibleDays::maxSpreadDays - 1;

    // ---- The days the write changed ------------------------------------------------------
    // The series' rows before the write are among the kept rows and the rows covering several
    // days; a one-day row that was not kept left a day whose counts the write changed, unless
    // a row of the series is on that day now, or a holiday its move hid or showed there (the
    // day's events then count differently).
    std::set<DayKey> days;
    const auto touch = [&](DayKey first, DayKey last) {
        for (DayKey day = std::max(first, from); day <= std::min(last, to); day = day.adding(1)) {
            days.insert(day);
        }
    };
    const std::vector<std::int64_t> family = BuiltMonths::seriesOf(store, changed);
    const std::set<std::int64_t> inFamily(family.begin(), family.end());
    for (const auto& [day, summary] : visibleDays_) {
        if (std::any_of(summary.first.begin(), summary.first.end(),
                        [&](const EventInstance& row) { return inFamily.contains(row.eventId); })) {
            days.insert(day);
        }
    }
    ReadSigns signs;
    signs.complete = true;
    for (ReadSigns::Span& span : loadedSigns_.spans) {
        if (inFamily.contains(span.row.eventId)) {
            touch(span.row.displayDay, span.last);
        } else {
            signs.spans.push_back(std::move(span));
        }
    }
    const bool readRows = store.visitEventInstancesReaching(family, from, to, reach, [&](EventInstance&& row) {
        const DayKey last = std::min(row.lastDay(zone), row.displayDay.adding(reach));
        touch(row.displayDay, last);
        if (last > row.displayDay) {
            signs.spans.push_back({std::move(row), last});
        }
    });
    const bool readTotals = store.visitDayTotals(from, to, [&](DayKey day, int instances, int holidays) {
        signs.totals[day] = {instances, holidays};
    });
    if (!readRows || !readTotals) {
        loadedSigns_.complete = false; // its rows covering several days were handed over
        return false;
    }
    for (const auto* one : {&signs.totals, &loadedSigns_.totals}) {
        const auto* other = one == &signs.totals ? &loadedSigns_.totals : &signs.totals;
        for (const auto& [day, totals] : *one) {
            const auto it = other->find(day);
            if (it == other->end() || it->second != totals) {
                days.insert(day);
            }
        }
    }
    std::vector<EventInstance> calls = rolledOverCalls(filters, today);
    if (calls != loadedCalls_ && today >= from && today <= to) {
        days.insert(today);
    }

    // ---- Those days read again -----------------------------------------------------------
    if (!days.empty()) {
        const DayKey first = *days.begin();
        const DayKey last = *days.rbegin();
        std::vector<DayKey> gridChanged;
        std::copy_if(days.begin(), days.end(), std::back_inserter(gridChanged),
                     [&](DayKey day) { return day >= grid.front() && day <= grid.back(); });
        // The days' counts and first one-day rows read, the rows covering several days kept.
        DaySummaries read(loadedKeep_, zone, first, last);
        CalendarStore::DayRangeVisitor visitor;
        visitor.count = [&](DayCount&& count) {
            if (visibleDays::isShown(count, filters)) {
                read.countOn(count.day, count.instances, count.isHoliday);
            }
        };
        visitor.oneDay = [&](DayKey day, EventInstance&& row) {
            return !visibleDays::isShown(row, filters) || read.offerOn(day, row);
        };
        const std::vector<DayKey> changedDays(days.begin(), days.end());
        if (!store.visitDays(changedDays, gridChanged, visitor)) {
            loadedSigns_.complete = false;
            return false;
        }
        for (const ReadSigns::Span& span : signs.spans) {
            if (span.last >= first && span.row.displayDay <= last && visibleDays::isShown(span.row, filters)) {
                read.add(span.row);
            }
        }
        if (days.contains(today)) {
            for (const EventInstance& call : calls) {
                read.addOn(today, call);
            }
        }
        SummaryByDay fresh = read.take();
        for (const DayKey day : days) {
            if (auto it = fresh.find(day); it != fresh.end()) {
                visibleDays_[day] = std::move(it->second);
            } else {
                visibleDays_.erase(day);
            }
        }
    }
    loadedCalls_ = std::move(calls);
    loadedSigns_ = std::move(signs);
    patchedDays_.emplace(days.begin(), days.end());
    askedPerDay_ = 0;
    services_.bumpRevision();
    return true;
}

bool ShownMonth::readSummaries(DaySummaries& days, const std::vector<DayKey>& grid, DayKey from, DayKey to,
                               const DisplayFilters& filters, std::vector<DayKey>* missing, bool* stale,
                               ReadSigns* signs) const {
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
        if (signs != nullptr) {
            auto& [instances, holidays] = signs->totals[count.day];
            instances += count.instances;
            holidays += count.isHoliday ? count.instances : 0;
        }
        if (visibleDays::isShown(count, filters)) {
            days.countOn(count.day, count.instances, count.isHoliday);
        }
    };
    visitor.spanning = [&](EventInstance&& row) {
        if (signs != nullptr) {
            signs->spans.push_back({row, std::min(row.lastDay(services_.zone()), row.displayDay.adding(reach))});
        }
        if (visibleDays::isShown(row, filters)) {
            days.add(row);
        }
    };
    visitor.oneDay = [&](DayKey day, EventInstance&& row) {
        return !visibleDays::isShown(row, filters) || days.offerOn(day, row);
    };
    if (services_.store().visitDayRange(from, to, reach, grid, visitor)) {
        if (signs != nullptr) {
            signs->complete = true;
        }
        return true;
    }
    // An index without the tally (or a failed read): every row of the range, counted as read.
    if (signs != nullptr) {
        *signs = {};
    }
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
        // A day's whole list (the day view, an overlap warning) is complete. No row is entered
        // on more than `maxSpreadDays` days: the older ones are passed over before their last
        // day is worked out in the zone.
        const DayKey earliest = day.adding(-(visibleDays::maxSpreadDays - 1));
        const auto reaches = [&](const EventInstance& row) {
            return row.displayDay <= day && row.displayDay >= earliest &&
                   row.lastDay(services_.zone()) >= day;
        };
        const BuiltMonths::Found built = months_->rows(day, day);
        if (built.missing.empty()) {
            BuiltMonths::visit(built, [&](const EventInstance& row) {
                if (reaches(row)) {
                    rows.push_back(row);
                }
            });
        } else {
            // Its month is not built yet: the day alone is, here, in a fraction of the month's
            // time, and in the same order (the rows of a shorter range are numbered in the
            // order of the longer one's).
            const CalendarStore::RebuildOptions options = services_.indexSettings().options(
                day.adding(-2).startIn(services_.zone()), day.adding(3).startIn(services_.zone()));
            rows = services_.store().instancesExpanded(day, day, options);
            std::erase_if(rows, [&](const EventInstance& row) { return !reaches(row); });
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
                const EventInstance& row = outside_[i];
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
    // Takes the rows beyond the window once: the built months' when every month was ready (a
    // copy, as they are made only while handed out), else a build of the whole range made here.
    void indexOutside() {
        if (indexed_) {
            return;
        }
        indexed_ = true;
        if (built_.missing.empty()) {
            BuiltMonths::visit(built_, [this](const EventInstance& row) { outside_.push_back(row); });
        } else {
            outside_ = buildOutside_();
        }
        built_ = {};
        for (std::size_t i = 0; i < outside_.size(); ++i) {
            byDisplayDay_.emplace(outside_[i].displayDay, i);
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
    std::vector<EventInstance> outside_;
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
