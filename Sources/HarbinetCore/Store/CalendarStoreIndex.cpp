// The instance index: the table `internal_events`, one row per occurrence of a visible event
// and per holiday inside the window, each with its first and last day so that any range of
// days is one indexed query.
//
// The index is a derived cache and is only ever replaced whole: a rebuild reads events,
// category colours, enabled sources and calendar choices, expands them (instanceBuilder) and
// writes every row again inside one transaction, all with the store's mutex held. Rows are
// streamed from the builder straight into one prepared INSERT, so no row is copied into a
// list first. A rebuild that fails anywhere, a read included, throws and leaves the previous
// index in place: an index emptied by one busy database would look like a calendar with no
// events, and observers would be told it changed. What the builder's limits cut is logged
// after the commit, naming the events, at most `loggedCuts` lines per rebuild. Beside the rows
// the rebuild writes how many one-day rows each day holds (`internal_day_counts`, see DayCount),
// so the month views need not read a busy day's rows to say how busy it is.
#include "Store/CalendarStore.h"
#include "Store/DayCounter.h"
#include "Store/IndexColumns.h"
#include "Store/StoredText.h"
#include "Util/ColorHex.h"
#include "Util/CoreLog.h"

#include <algorithm>
#include <chrono>

namespace harbinet {
namespace {

constexpr std::string_view deleteSQL = "DELETE FROM internal_events";
constexpr std::string_view commitSQL = "COMMIT";
// A flood of junk rows cuts thousands of events; the log names the first ones and counts the rest.
constexpr std::size_t loggedCuts = 20;

void logCuts(const std::vector<IndexCut>& cuts, const InstanceLimits& limits) {
    const auto log = coreLog::logger();
    for (std::size_t i = 0; i < cuts.size() && i < loggedCuts; ++i) {
        const IndexCut& cut = cuts[i];
        switch (cut.reason) {
        case IndexCut::Reason::outOfRange:
            log->warn("Index: event {} is dated outside the years 1...9999 and is not shown", cut.eventId);
            break;
        case IndexCut::Reason::rowsPerEvent:
            log->warn("Index: event {} has more than {} occurrences in the window; its first {} are shown",
                      cut.eventId, limits.rowsPerEvent, cut.keptRows);
            break;
        case IndexCut::Reason::workBudget:
            log->warn("Index: the rule of event {} takes too long to expand; {} occurrences are shown",
                      cut.eventId, cut.keptRows);
            break;
        case IndexCut::Reason::rowsPerRebuild:
            if (cut.eventId == 0) {
                log->warn("Index: the index is full ({} rows); only {} holidays are shown",
                          limits.rowsPerRebuild, cut.keptRows);
            } else {
                log->warn("Index: the index is full ({} rows); event {} shows only {} occurrences",
                          limits.rowsPerRebuild, cut.eventId, cut.keptRows);
            }
            break;
        }
    }
    if (cuts.size() > loggedCuts) {
        log->warn("Index: {} more events were cut", cuts.size() - loggedCuts);
    }
}

// The last day an instance covers, by the rule of EventInstance::lastDay: all-day rows end
// at 12:00 UTC of their last day; a timed row that ends exactly at midnight does not reach
// into the next day, and a zero-length one covers only its start day.
DayKey lastDayOf(const instanceBuilder::InstanceRow& row, const Calendar& calendar) {
    if (row.isAllDay) {
        return DayKey::utc(row.end);
    }
    if (row.end > row.start) {
        return DayKey::from(row.end - std::chrono::seconds{1}, calendar);
    }
    return DayKey::from(row.start, calendar);
}

} // namespace

// ---- Window ---------------------------------------------------------------------------------

InstanceWindow CalendarStore::cacheWindow(Instant now, const Calendar& calendar) {
    const Instant today = calendar.startOfDay(now);
    return InstanceWindow{calendar.addMonths(today, -2), calendar.addMonths(today, 14)};
}

// ---- Rebuild --------------------------------------------------------------------------------

std::int64_t CalendarStore::rebuildInstances(const RebuildOptions& options) {
    const std::int64_t written = locked([&] {
        const auto events = eventsLocked(eventSelect(" WHERE qmxdeleted = 0 OR parentId > 0"), {});

        instanceBuilder::ColorMap categoryColors;
        for (const auto& row : db_->query("SELECT name, color FROM categories")) {
            Category category;
            category.color = storedText::textColumn(row, "color").value_or("");
            // The first row of a name wins; a colour text that does not read draws in the
            // default blue, as the category list shows it, never as transparent black.
            categoryColors.emplace(
                instanceBuilder::categoryKey(storedText::textColumn(row, "name").value_or("")),
                category.argb());
        }

        instanceBuilder::KeySet enabledSources;
        for (const auto& row : db_->query("SELECT id FROM source WHERE enabled = 1")) {
            if (auto id = storedText::textColumn(row, "id")) {
                enabledSources.insert(std::move(*id));
            }
        }

        instanceBuilder::KeySet excludedCalendars;
        instanceBuilder::ColorMap calendarColors;
        for (const auto& row :
             db_->query("SELECT sourceId, remoteId, colorInt, included FROM source_calendar")) {
            auto key = instanceBuilder::calendarKey(storedText::textColumn(row, "sourceId").value_or(""),
                                                    storedText::textColumn(row, "remoteId").value_or(""));
            if (const auto color = storedText::intColumn(row, "colorInt")) {
                calendarColors.insert_or_assign(key, static_cast<Argb>(static_cast<std::uint64_t>(*color)));
            }
            if (storedText::intColumn(row, "included").value_or(0) == 0) {
                excludedCalendars.insert(std::move(key));
            }
        }

        return writeIndexLocked(events, options, enabledSources, excludedCalendars, categoryColors,
                                calendarColors);
    });

    // Observers run outside the store's mutex, so one may call back into the store.
    std::vector<ChangeObserver> toCall;
    {
        std::lock_guard lock(observersMutex_);
        for (const auto& entry : observers_) {
            toCall.push_back(entry.second);
        }
    }
    for (const auto& observer : toCall) {
        observer();
    }
    return written;
}

std::int64_t CalendarStore::writeIndexLocked(const std::vector<CalendarEvent>& events,
                                             const RebuildOptions& options,
                                             const instanceBuilder::KeySet& enabledSources,
                                             const instanceBuilder::KeySet& excludedCalendars,
                                             const instanceBuilder::ColorMap& categoryColors,
                                             const instanceBuilder::ColorMap& calendarColors) {
    std::int64_t statementNumber = 0;
    const auto checkFault = [&](std::string_view sql) {
        if (++statementNumber == rebuildWriteFault_) {
            throw SQLiteError("injected write failure in " + std::string(sql));
        }
    };

    if (options.stopRequested && options.stopRequested()) {
        throw RebuildStopped();
    }
    std::int64_t written = 0;
    std::vector<IndexCut> cuts;
    withTransaction(
        [&] {
            checkFault(deleteSQL);
            // Rows come in event order, not day order: kept up to date row by row, the day
            // indexes would grow at random places and need a page cache of their whole size. The
            // table alone grows at its end; the indexes are made again at the end from one sort.
            db_->exec("DROP INDEX IF EXISTS ix_ie_day; DROP INDEX IF EXISTS ix_ie_last; "
                      "DROP INDEX IF EXISTS ix_ie_span; DROP INDEX IF EXISTS ix_ie_start;");
            db_->exec("DELETE FROM internal_events");

            SQLiteStatement insert = db_->prepare(indexColumns::insertSQL());
            // Rows of one event share its category list: join it once per event.
            const std::string* joinedFor = nullptr;
            std::size_t joinedCount = 0;
            std::string joined;
            const Calendar& calendar = options.timeZone;
            DayCounter dayCounts;

            cuts = instanceBuilder::forEachInstance(
                events, options.window, calendar, enabledSources, excludedCalendars, categoryColors,
                calendarColors, options.holidays, options.emoji,
                [&](const instanceBuilder::InstanceRow& row) {
                    if (options.stopRequested && options.stopRequested()) {
                        throw RebuildStopped();
                    }
                    checkFault(indexColumns::insertSQL());
                    if (row.categories.data() != joinedFor || row.categories.size() != joinedCount) {
                        joinedFor = row.categories.data();
                        joinedCount = row.categories.size();
                        joined = storedText::joinCategories(row.categories);
                    }
                    const DayKey lastDay = lastDayOf(row, calendar);
                    indexColumns::bind(insert, {row, lastDay, joined});
                    insert.step();
                    if (lastDay == row.displayDay) {
                        dayCounts.add(row, joined);
                    }
                    insert.reset();
                    ++written;
                },
                options.limits);
            // The day index holds the last day too, so a range of days is found in it alone, and
            // then the display order, so a day's first rows are read without its others. The
            // rows that cover several days are few: they have an index of their own. The rows
            // by start (the next events, the alarms) are found and ordered by the start index.
            db_->exec("CREATE INDEX ix_ie_day ON internal_events(displayDay, lastDay, isHoliday DESC, "
                      "isAllDay DESC, startUTC, subject);"
                      "CREATE INDEX ix_ie_last ON internal_events(lastDay);"
                      "CREATE INDEX ix_ie_span ON internal_events(displayDay) WHERE lastDay > displayDay;"
                      "CREATE INDEX ix_ie_start ON internal_events(startUTC);");
            dayCounts.write(*db_);
        },
        [&] { checkFault(commitSQL); });
    logCuts(cuts, options.limits);
    return written;
}

// ---- Reads ----------------------------------------------------------------------------------

void CalendarStore::visitInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                     std::initializer_list<std::int64_t> values,
                                     const InstanceReader& visit) {
    const std::size_t skipped = db.withStatement(
        std::string(indexColumns::selectSQL()).append(whereAndOrder), [&](SQLiteStatement& statement) {
            int position = 0;
            for (const std::int64_t value : values) {
                statement.bindInt64(++position, value);
            }
            std::size_t count = 0;
            while (statement.step()) {
                auto instance = indexColumns::read(statement);
                // The rebuild writes no such row; one from a damaged file would reach calendar
                // arithmetic in every view.
                if (!isSupported(instance.start) || !isSupported(instance.end)) {
                    ++count;
                    continue;
                }
                if (!visit(std::move(instance))) {
                    break;
                }
            }
            return count;
        });
    if (skipped > 0) {
        coreLog::logger()->warn("Index: {} rows dated outside the years 1...9999 were skipped", skipped);
    }
}

void CalendarStore::visitAllInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                        std::initializer_list<std::int64_t> values,
                                        const InstanceVisitor& visit) {
    visitInstancesOn(db, whereAndOrder, values, [&visit](EventInstance&& instance) {
        visit(std::move(instance));
        return true;
    });
}

namespace {

constexpr std::string_view byDayRange =
    "WHERE displayDay <= ? AND lastDay >= ? ORDER BY isAllDay DESC, startUTC, subject, id";

} // namespace

std::vector<EventInstance> CalendarStore::instances(DayKey fromDay, DayKey toDay) {
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> out;
        visitAllInstancesOn(db, byDayRange, {toDay.value, fromDay.value},
                            [&out](EventInstance&& instance) { out.push_back(std::move(instance)); });
        return out;
    });
}

bool CalendarStore::visitInstances(DayKey fromDay, DayKey toDay, const InstanceVisitor& visit) {
    return viewRead([&](SQLiteDB& db) {
        visitAllInstancesOn(db, byDayRange, {toDay.value, fromDay.value}, visit);
        return true;
    });
}

bool CalendarStore::visitInstancesReaching(DayKey fromDay, DayKey toDay, int reachDays,
                                           const InstanceVisitor& visit) {
    // The day index covers both day columns, so the matching ids come from it alone; the rows
    // are then read in id order, each page of the table once, instead of one page per row.
    constexpr std::string_view reaching =
        "WHERE id IN (SELECT id FROM internal_events WHERE displayDay >= ? AND displayDay <= ? "
        "AND lastDay >= ?)";
    return viewRead([&](SQLiteDB& db) {
        visitAllInstancesOn(db, reaching, {fromDay.adding(-reachDays).value, toDay.value, fromDay.value},
                            visit);
        return true;
    });
}

namespace {

// The condition on the two day columns is the one of the partial index ix_ie_span.
constexpr std::string_view spanning =
    "WHERE lastDay > displayDay AND displayDay >= ? AND displayDay <= ? AND lastDay >= ?";
constexpr std::string_view oneDay =
    "WHERE displayDay = ? AND lastDay = ? ORDER BY isHoliday DESC, isAllDay DESC, startUTC, subject, id";
constexpr std::string_view dayCountsSQL =
    "SELECT displayDay, sourceId, multiCategory, isHoliday, isRecurring, completed, instances "
    "FROM internal_day_counts WHERE displayDay >= ? AND displayDay <= ?";

bool hasDayCounts(SQLiteDB& db) {
    return !db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'internal_day_counts'")
                .empty();
}

DayCount dayCountOf(const SQLiteStatement& row) {
    DayCount count;
    count.day = DayKey{static_cast<std::int32_t>(row.column(0).int64().value_or(0))};
    count.sourceId = row.column(1).string().value_or("");
    count.categories = storedText::splitCategories(row.column(2).string().value_or(""));
    count.isHoliday = row.column(3).int64().value_or(0) != 0;
    count.isRecurring = row.column(4).int64().value_or(0) != 0;
    count.completed = row.column(5).int64().value_or(0) != 0;
    count.instances =
        static_cast<int>(std::clamp<std::int64_t>(row.column(6).int64().value_or(0), 0, 1 << 24));
    return count;
}

} // namespace

bool CalendarStore::visitDayRange(DayKey fromDay, DayKey toDay, int reachDays,
                                  std::span<const DayKey> firstRowsOf, const DayRangeVisitor& visitor) {
    return viewRead([&](SQLiteDB& db) {
        // One read transaction, so the counts and the rows come from the same rebuild.
        return inTransaction(
            db, "BEGIN",
            [&] {
                if (!hasDayCounts(db)) {
                    return false;
                }
                db.withStatement(dayCountsSQL, [&](SQLiteStatement& statement) {
                    statement.bindInt64(1, fromDay.value);
                    statement.bindInt64(2, toDay.value);
                    while (statement.step()) {
                        visitor.count(dayCountOf(statement));
                    }
                });
                visitAllInstancesOn(db, spanning,
                                    {fromDay.adding(-reachDays).value, toDay.value, fromDay.value},
                                    visitor.spanning);
                for (const DayKey day : firstRowsOf) {
                    visitInstancesOn(db, oneDay, {day.value, day.value}, [&](EventInstance&& row) {
                        return visitor.oneDay(day, std::move(row));
                    });
                }
                return true;
            },
            [] {});
    });
}

std::vector<EventInstance> CalendarStore::instancesCovering(DayKey day, int reachDays) {
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> rows;
        const auto keep = [&rows](EventInstance&& row) { rows.push_back(std::move(row)); };
        inTransaction(
            db, "BEGIN",
            [&] {
                visitAllInstancesOn(db, spanning, {day.adding(-reachDays).value, day.value, day.value}, keep);
                visitAllInstancesOn(db, oneDay, {day.value, day.value}, keep);
            },
            [] {});
        std::sort(rows.begin(), rows.end(), indexOrderBefore);
        return rows;
    });
}

namespace {

constexpr std::string_view startingIn = "WHERE startUTC >= ? AND startUTC < ? AND isHoliday = 0 ";

} // namespace

std::vector<EventInstance> CalendarStore::instancesStartingFrom(Instant from, Instant to) {
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> out;
        visitAllInstancesOn(db, std::string(startingIn).append("ORDER BY startUTC"),
                            {millisSinceEpoch(from), millisSinceEpoch(to)},
                            [&out](EventInstance&& instance) { out.push_back(std::move(instance)); });
        return out;
    });
}

std::vector<EventInstance> CalendarStore::upcomingInstances(Instant from, Instant to, Instant endingAfter,
                                                            DayKey allDayOn, int count) {
    // The condition and the limit in SQL: the start index then hands over the first rows and
    // the read stops there, although a busy calendar has thousands in the range.
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> out;
        visitAllInstancesOn(
            db,
            std::string(startingIn)
                .append(
                    "AND (endUTC > ? OR (isAllDay = 1 AND displayDay = ?)) ORDER BY startUTC, id LIMIT ?"),
            {millisSinceEpoch(from), millisSinceEpoch(to), millisSinceEpoch(endingAfter), allDayOn.value,
             std::max(count, 0)},
            [&out](EventInstance&& instance) { out.push_back(std::move(instance)); });
        return out;
    });
}

// ---- Change observers and the fault seam ----------------------------------------------------

std::uint64_t CalendarStore::addChangeObserver(ChangeObserver observer) {
    std::lock_guard lock(observersMutex_);
    const auto token = nextObserverToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void CalendarStore::removeChangeObserver(std::uint64_t token) {
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void CalendarStore::setRebuildWriteFault(std::int64_t failingWrite) {
    locked([&] { rebuildWriteFault_ = failingWrite; });
}

} // namespace harbinet
