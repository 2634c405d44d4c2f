// The months beyond the index's window: their builds, the kept months and the changes a write
// brings to them. See BuiltMonths.h.
#include "App/Model/BuiltMonths.h"

#include "App/Model/IndexSettings.h"
#include "App/Model/ModelServices.h"
#include "App/Model/TaskScheduler.h"
#include "App/UI/AppLog.h"
#include "Instances/InstanceBuilder.h"
#include "Platform/HeapRelease.h"
#include "Records/Category.h"
#include "Records/Source.h"
#include "Records/SourceCalendar.h"
#include "Records/TextLimits.h"
#include "Store/CalendarStore.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

namespace harbinet {
namespace {

// Months kept beyond those in use, and the memory they may take together: a month of a busy
// calendar (hundreds of open daily series) holds some 20,000 rows, about a megabyte as kept; one
// of as many different events, several.
constexpr std::size_t keptMonths = 12;
constexpr std::size_t keptBytes = std::size_t{32} << 20;
// Months one build makes: each build reads every event once, so a few months share that read,
// while the month the views wait for still comes soon.
constexpr std::size_t monthsPerBuild = 2;

DayKey nextMonth(DayKey first) {
    return first.month() == 12 ? DayKey::from(first.year() + 1, 1, 1)
                               : DayKey::from(first.year(), first.month() + 1, 1);
}

DayKey lastDayOf(DayKey first) {
    return nextMonth(first).adding(-1);
}

DayKey monthOf(DayKey day) {
    return DayKey::from(day.year(), day.month(), 1);
}

// What every build of rows reads besides the events: category colours, enabled sources, calendar
// choices and colours, as the store's rebuild reads them.
struct BuildSettings {
    instanceBuilder::ColorMap categoryColors;
    instanceBuilder::KeySet enabledSources;
    instanceBuilder::KeySet excludedCalendars;
    instanceBuilder::ColorMap calendarColors;
};

BuildSettings readSettings(CalendarStore& store) {
    BuildSettings settings;
    for (const Category& category : store.categories()) {
        // The first of a name wins, as in the rebuild.
        settings.categoryColors.emplace(instanceBuilder::categoryKey(category.name), category.argb());
    }
    for (const Source& source : store.sources()) {
        if (source.enabled) {
            settings.enabledSources.insert(source.id);
        }
        for (const SourceCalendar& calendar : store.calendars(source.id)) {
            auto key = instanceBuilder::calendarKey(source.id, calendar.remoteId);
            if (calendar.colorInt) {
                settings.calendarColors.insert_or_assign(key, *calendar.colorInt);
            }
            if (!calendar.included) {
                settings.excludedCalendars.insert(std::move(key));
            }
        }
    }
    return settings;
}

// The series the events `ids` belong to (each one's master with every detached occurrence), as
// the index's own updates find them: the events a build expands, and the ids of all of them
// (deleted or purged ones too), whose rows a kept month gives up.
struct Series {
    std::unordered_set<std::int64_t> family;
    std::vector<CalendarEvent> events;
};

Series readSeries(CalendarStore& store, const std::vector<std::int64_t>& ids) {
    Series series;
    std::set<std::int64_t> roots;
    for (const std::int64_t id : ids) {
        if (id <= 0) {
            continue; // never saved
        }
        series.family.insert(id); // a purged event has no row left, but rows to take away
        const auto event = store.event(id);
        roots.insert(event && event->parentId && *event->parentId > 0 ? *event->parentId : id);
    }
    for (const std::int64_t root : roots) {
        series.family.insert(root);
        if (auto master = store.event(root); master && !master->deleted) {
            series.events.push_back(std::move(*master));
        }
        // A detached occurrence stands for its day even when deleted (it hides the occurrence).
        for (CalendarEvent& child : store.exceptions(root)) {
            series.family.insert(child.id());
            series.events.push_back(std::move(child));
        }
    }
    return series;
}

// The rows `series` gives in a build of [first, last], holidays left out, numbered from `nextId`.
std::vector<EventInstance> seriesRows(const Series& series, DayKey first, DayKey last,
                                      const CalendarStore::RebuildOptions& options,
                                      const BuildSettings& settings, std::int64_t nextId) {
    std::vector<EventInstance> rows;
    const Calendar& calendar = options.timeZone;
    // The window of a month's build, so a series gives the rows it gives there.
    const InstanceWindow window{first.adding(-2).startIn(calendar), last.adding(3).startIn(calendar)};
    instanceBuilder::forEachInstance(
        series.events, window, calendar, settings.enabledSources, settings.excludedCalendars,
        settings.categoryColors, settings.calendarColors, {}, options.emoji,
        [&](const instanceBuilder::InstanceRow& row) {
            EventInstance instance = row.toInstance();
            if (instance.displayDay <= last && instance.lastDay(calendar) >= first) {
                instance.id = nextId++;
                rows.push_back(std::move(instance));
            }
        },
        options.limits);
    return rows;
}

// A subject the index cut to its length may not be the whole subject, which the builder
// matches holidays with: a cut text is at most 3 bytes (part of one UTF-8 character) shorter.
bool subjectMayBeCut(const EventInstance& row) {
    return row.subject.size() + 3 >= textLimits::indexSubjectBytes;
}

} // namespace

struct BuiltMonths::Impl : std::enable_shared_from_this<Impl> {
    struct Month {
        DayKey first;
        std::uint64_t generation = 0;
        std::shared_ptr<MonthRows> rows;
    };
    struct Build {
        std::vector<DayKey> months;
        std::uint64_t generation = 0;
    };

    Impl(ModelServices& s, std::function<void()> r) : state(s), ready(std::move(r)) {}

    ModelServices& state;
    std::function<void()> ready;
    std::vector<Month> kept; // the last used first
    std::uint64_t generation = 1;
    // The events written while the build under way ran: its months take those writes when
    // they arrive, as the kept ones took them. A write that names no events makes it stale.
    std::vector<std::int64_t> writtenWhileBuilding;
    bool buildOutdated = false;
    std::vector<DayKey> inUse;  // the months of the last range the views asked for
    std::vector<DayKey> wanted; // months the views wait for, nearest first
    std::vector<DayKey> ahead;  // months the next steps will want
    std::optional<Build> running;

    Month* find(DayKey first) {
        const auto it =
            std::find_if(kept.begin(), kept.end(), [&](const Month& m) { return m.first == first; });
        return it == kept.end() ? nullptr : &*it;
    }
    bool fresh(DayKey first) {
        const Month* month = find(first);
        return month != nullptr && month->generation == generation;
    }
    bool underWay(DayKey first) const {
        return running && running->generation == generation && !buildOutdated &&
               std::find(running->months.begin(), running->months.end(), first) != running->months.end();
    }
    void touch(DayKey first) {
        const auto it =
            std::find_if(kept.begin(), kept.end(), [&](const Month& m) { return m.first == first; });
        if (it != kept.end()) {
            std::rotate(kept.begin(), it, it + 1);
        }
    }

    // The next months to build: the first the views wait for (else the first asked ahead) and
    // the months after it in the same list that follow on from it.
    std::vector<DayKey> nextBuild() {
        for (std::vector<DayKey>* list : {&wanted, &ahead}) {
            std::erase_if(*list, [&](DayKey m) { return fresh(m); });
            if (list->empty()) {
                continue;
            }
            std::vector<DayKey> months{list->front()};
            for (std::size_t i = 1; i < list->size() && months.size() < monthsPerBuild; ++i) {
                if ((*list)[i] == nextMonth(months.back())) {
                    months.push_back((*list)[i]);
                } else if (months.front() == nextMonth((*list)[i])) {
                    months.insert(months.begin(), (*list)[i]);
                }
            }
            return months;
        }
        return {};
    }

    void startNext() {
        if (running) {
            return;
        }
        std::vector<DayKey> months = nextBuild();
        if (months.empty()) {
            return;
        }
        const Calendar zone = state.zone();
        const DayKey from = months.front();
        const DayKey to = lastDayOf(months.back());
        // Holidays a day either side, as a rebuild's window takes them.
        CalendarStore::RebuildOptions options =
            state.indexSettings().options(from.adding(-2).startIn(zone), to.adding(3).startIn(zone));
        running = Build{months, generation};
        writtenWhileBuilding.clear();
        buildOutdated = false;
        // The store outlives the model's worker threads (ModelServices::shutdown joins them first);
        // the result comes back through the scheduler, to this object while it lives.
        CalendarStore* store = &state.store();
        std::shared_ptr<TaskScheduler> scheduler = state.sharedScheduler();
        std::weak_ptr<Impl> self = weak_from_this();
        state.runInBackground([store, scheduler, self, months, from, to, zone, options = std::move(options)] {
            std::vector<std::shared_ptr<MonthRows>> split;
            try {
                const std::vector<EventInstance> all = store->instancesExpanded(from, to, options);
                for (const DayKey first : months) {
                    const DayKey last = lastDayOf(first);
                    auto rows = std::make_shared<MonthRows>();
                    for (const EventInstance& row : all) {
                        if (row.displayDay <= last && row.lastDay(zone) >= first) {
                            rows->add(row);
                        }
                    }
                    rows->shrinkToFit();
                    split.push_back(std::move(rows));
                }
            } catch (const std::exception& error) {
                appLog()->warn("The days beyond the index could not be built: {}", error.what());
                split.clear();
                for (std::size_t i = 0; i < months.size(); ++i) {
                    split.push_back(std::make_shared<MonthRows>());
                }
            }
            // The expansion's rows, many times the kept ones, go back to the system: a walk far
            // ahead would otherwise leave the worker's heap as large as its largest build.
            heapRelease::giveBack();
            scheduler->post([self, split = std::move(split)] {
                if (const auto impl = self.lock()) {
                    impl->arrived(split);
                }
            });
        });
    }

    void arrived(const std::vector<std::shared_ptr<MonthRows>>& split) {
        if (!running) {
            return;
        }
        const Build build = std::move(*running);
        running.reset();
        if (build.generation == generation && !buildOutdated) {
            std::vector<DayKey> arrivedMonths;
            for (std::size_t i = 0; i < build.months.size() && i < split.size(); ++i) {
                std::erase_if(kept, [&](const Month& m) { return m.first == build.months[i]; });
                kept.insert(kept.begin(), Month{build.months[i], generation, split[i]});
                arrivedMonths.push_back(build.months[i]);
            }
            // A write the build may have read before or after: following it again makes the
            // same rows, so every write since the build started is followed.
            if (!writtenWhileBuilding.empty()) {
                followIn(arrivedMonths, writtenWhileBuilding);
            }
            trim();
        }
        // Else the store changed while it ran: the reload below asks for its months again.
        writtenWhileBuilding.clear();
        if (ready) {
            ready();
        }
        startNext();
    }

    // Drops the months beyond the bounds, the least recently used first, but never one in use.
    void trim() {
        std::size_t bytes = 0;
        std::size_t months = 0;
        const std::size_t before = kept.size();
        std::erase_if(kept, [&](const Month& m) {
            const bool used = std::find(inUse.begin(), inUse.end(), m.first) != inUse.end();
            ++months;
            bytes += m.rows->bytes();
            return !used && (months > keptMonths || bytes > keptBytes);
        });
        if (kept.size() != before) {
            // The rows of a busy month go back to the system rather than staying with the
            // allocator, so the memory a walk far ahead took falls when it is over.
            heapRelease::giveBack();
        }
    }

    // The kept months `months` take the write of the events `ids`.
    void followIn(const std::vector<DayKey>& months, const std::vector<std::int64_t>& ids) {
        std::vector<Month*> targets;
        for (const DayKey first : months) {
            if (Month* month = find(first)) {
                targets.push_back(month);
            }
        }
        if (targets.empty() || ids.empty()) {
            return;
        }
        DayKey from = targets.front()->first;
        DayKey to = lastDayOf(from);
        for (const Month* month : targets) {
            from = std::min(from, month->first);
            to = std::max(to, lastDayOf(month->first));
        }
        const Calendar zone = state.zone();
        const CalendarStore::RebuildOptions options =
            state.indexSettings().options(from.adding(-2).startIn(zone), to.adding(3).startIn(zone));
        const BuildSettings settings = readSettings(state.store());
        const Series series = readSeries(state.store(), ids);
        for (Month* month : targets) {
            follow(*month, series, options, settings);
        }
    }

    // The rows of the series of `ids` made again in `month`, and the holidays of the days they
    // leave or reach decided again (see CalendarStore::updateIndexRowsLocked for the index's
    // own rows).
    void follow(Month& month, const Series& series, const CalendarStore::RebuildOptions& options,
                const BuildSettings& settings) {
        const DayKey first = month.first;
        const DayKey last = lastDayOf(first);
        if (month.rows.use_count() > 1) {
            month.rows = std::make_shared<MonthRows>(*month.rows); // a reader still holds the old rows
        }
        MonthRows& rows = *month.rows;
        std::vector<EventInstance> added = seriesRows(series, first, last, options, settings, rows.nextId());
        const std::unordered_set<std::int64_t>& family = series.family;

        // The days of the month with a holiday, and of those the days the series' rows leave
        // or reach: there the builder may decide its holidays otherwise.
        std::set<std::int32_t> holidayDays;
        for (const HolidayInstance& holiday : options.holidays) {
            const DayKey day = DayKey::utc(holiday.date);
            if (day >= first && day <= last) {
                holidayDays.insert(day.value);
            }
        }
        std::set<std::int32_t> touched;
        const auto noteDay = [&](DayKey day) {
            if (holidayDays.contains(day.value)) {
                touched.insert(day.value);
            }
        };
        rows.eraseIf(
            [&](const EventInstance& fields) { return !fields.isHoliday && family.contains(fields.eventId); },
            [&](DayKey day) {
                noteDay(day);
                return true;
            });
        for (EventInstance& row : added) {
            if (!row.isHoliday) {
                noteDay(row.displayDay);
            }
            rows.add(std::move(row));
        }
        if (touched.empty()) {
            return;
        }
        rows.eraseIf([](const EventInstance& fields) { return fields.isHoliday; },
                     [&](DayKey day) { return touched.contains(day.value); });
        std::map<std::int32_t, std::unordered_set<std::string>> subjectKeys;
        rows.forEach([&](const EventInstance& row) {
            if (row.isHoliday || !touched.contains(row.displayDay.value)) {
                return;
            }
            std::unordered_set<std::string>& keys = subjectKeys[row.displayDay.value];
            if (!subjectMayBeCut(row)) {
                keys.insert(instanceBuilder::holidayMatchKey(row.subject));
            } else if (const auto event = state.store().event(row.eventId)) {
                keys.insert(instanceBuilder::holidayMatchKey(event->subject));
            }
        });
        std::int64_t nextId = rows.nextId();
        for (const std::int32_t value : touched) {
            const DayKey day{value};
            const std::unordered_set<std::string>& keys = subjectKeys[value];
            for (const HolidayInstance& holiday : options.holidays) {
                if (DayKey::utc(holiday.date) != day || instanceBuilder::isCovered(holiday, keys)) {
                    continue;
                }
                EventInstance row = instanceBuilder::holidayRow(holiday).toInstance();
                row.id = nextId++;
                rows.add(std::move(row));
            }
        }
    }
};

BuiltMonths::BuiltMonths(ModelServices& state, std::function<void()> ready)
    : impl_(std::make_shared<Impl>(state, std::move(ready))) {}

BuiltMonths::~BuiltMonths() = default;

std::vector<std::int64_t> BuiltMonths::seriesOf(CalendarStore& store, const std::vector<std::int64_t>& ids) {
    const std::unordered_set<std::int64_t> family = readSeries(store, ids).family;
    std::vector<std::int64_t> sorted(family.begin(), family.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::vector<DayKey> BuiltMonths::monthsOf(DayKey from, DayKey to) {
    std::vector<DayKey> months;
    for (DayKey month = monthOf(from); month <= to; month = nextMonth(month)) {
        months.push_back(month);
    }
    return months;
}

BuiltMonths::Found BuiltMonths::rows(DayKey from, DayKey to) {
    Impl& impl = *impl_;
    Found found;
    for (const DayKey month : monthsOf(from, to)) {
        found.months.push_back(month);
        if (Impl::Month* kept = impl.find(month)) {
            found.parts.push_back(kept->rows);
            found.stale = found.stale || kept->generation != impl.generation;
            impl.touch(month);
        } else {
            found.parts.push_back(nullptr);
            found.missing.push_back(month);
        }
    }
    return found;
}

void BuiltMonths::visit(const Found& found, const std::function<void(const EventInstance&)>& visit) {
    // A row is in the list of every month it reaches; it is handed over with the first of them
    // that is ready.
    std::optional<DayKey> lastReady;
    for (std::size_t i = 0; i < found.parts.size(); ++i) {
        if (!found.parts[i]) {
            continue;
        }
        const DayKey first = found.months[i];
        found.parts[i]->forEach([&](const EventInstance& row) {
            if (row.displayDay >= first || !lastReady || monthOf(row.displayDay) > *lastReady) {
                visit(row);
            }
        });
        lastReady = first;
    }
}

void BuiltMonths::want(DayKey from, DayKey to) {
    Impl& impl = *impl_;
    impl.inUse = monthsOf(from, to);
    impl.wanted.clear();
    for (const DayKey month : impl.inUse) {
        if (!impl.fresh(month) && !impl.underWay(month)) {
            impl.wanted.push_back(month);
        }
    }
    impl.startNext();
}

void BuiltMonths::prefetch(DayKey from, DayKey to) {
    Impl& impl = *impl_;
    impl.ahead.clear();
    for (const DayKey month : monthsOf(from, to)) {
        if (!impl.fresh(month) && !impl.underWay(month)) {
            impl.ahead.push_back(month);
        }
    }
    impl.startNext();
}

void BuiltMonths::followWrite(const std::vector<std::int64_t>& ids) {
    Impl& impl = *impl_;
    if (impl.running) {
        if (ids.empty()) {
            impl.buildOutdated = true;
        }
        impl.writtenWhileBuilding.insert(impl.writtenWhileBuilding.end(), ids.begin(), ids.end());
    }
    std::vector<DayKey> months;
    for (const Impl::Month& month : impl.kept) {
        months.push_back(month.first);
    }
    impl.followIn(months, ids);
}

void BuiltMonths::rebuilt() {
    ++impl_->generation;
}

void BuiltMonths::clear() {
    Impl& impl = *impl_;
    ++impl.generation;
    impl.kept.clear();
    impl.wanted.clear();
    impl.ahead.clear();
    heapRelease::giveBack();
}

std::size_t BuiltMonths::kept() const {
    return impl_->kept.size();
}

bool BuiltMonths::building() const {
    return impl_->running.has_value();
}

} // namespace harbinet
