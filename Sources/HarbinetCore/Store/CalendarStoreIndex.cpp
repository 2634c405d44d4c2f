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
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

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

// What every build of instances reads from the database besides the events: category colours,
// enabled sources, calendar choices and colours.
struct CalendarStore::IndexInputs {
    std::vector<CalendarEvent> events;
    instanceBuilder::ColorMap categoryColors;
    instanceBuilder::KeySet enabledSources;
    instanceBuilder::KeySet excludedCalendars;
    instanceBuilder::ColorMap calendarColors;

    bool sameSettings(const IndexInputs& other) const {
        return categoryColors == other.categoryColors && enabledSources == other.enabledSources &&
               excludedCalendars == other.excludedCalendars && calendarColors == other.calendarColors;
    }
};

// What the last rebuild of this process was made with, for the updates after it.
struct CalendarStore::IndexBasis {
    RebuildOptions options; // its window is the stored one; no stop function
    IndexInputs settings;   // without events
    std::int64_t rows = 0;
};

CalendarStore::IndexInputs CalendarStore::readIndexInputsLocked() {
    IndexInputs inputs;
    inputs.events = eventsLocked(eventSelect(" WHERE qmxdeleted = 0 OR parentId > 0"), {});
    readIndexSettingsLocked(inputs);
    return inputs;
}

void CalendarStore::readIndexSettingsLocked(IndexInputs& inputs) {
    for (const auto& row : db_->query("SELECT name, color FROM categories")) {
        Category category;
        category.color = storedText::textColumn(row, "color").value_or("");
        // The first row of a name wins; a colour text that does not read draws in the
        // default blue, as the category list shows it, never as transparent black.
        inputs.categoryColors.emplace(
            instanceBuilder::categoryKey(storedText::textColumn(row, "name").value_or("")), category.argb());
    }

    for (const auto& row : db_->query("SELECT id FROM source WHERE enabled = 1")) {
        if (auto id = storedText::textColumn(row, "id")) {
            inputs.enabledSources.insert(std::move(*id));
        }
    }

    for (const auto& row : db_->query("SELECT sourceId, remoteId, colorInt, included FROM source_calendar")) {
        auto key = instanceBuilder::calendarKey(storedText::textColumn(row, "sourceId").value_or(""),
                                                storedText::textColumn(row, "remoteId").value_or(""));
        if (const auto color = storedText::intColumn(row, "colorInt")) {
            inputs.calendarColors.insert_or_assign(key,
                                                   static_cast<Argb>(static_cast<std::uint64_t>(*color)));
        }
        if (storedText::intColumn(row, "included").value_or(0) == 0) {
            inputs.excludedCalendars.insert(std::move(key));
        }
    }
}

std::int64_t CalendarStore::rebuildInstances(const RebuildOptions& options) {
    const std::int64_t written = locked([&] {
        const IndexInputs inputs = readIndexInputsLocked();
        return writeIndexLocked(inputs, options);
    });
    notifyObservers();
    return written;
}

void CalendarStore::notifyObservers() {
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
}

std::int64_t CalendarStore::writeIndexLocked(const IndexInputs& inputs, const RebuildOptions& options) {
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
                      "DROP INDEX IF EXISTS ix_ie_span; DROP INDEX IF EXISTS ix_ie_start; "
                      "DROP INDEX IF EXISTS ix_ie_event;");
            db_->exec("DELETE FROM internal_events");

            SQLiteStatement insert = db_->prepare(indexColumns::insertSQL());
            // Rows of one event share its category list: join it once per event.
            const std::string* joinedFor = nullptr;
            std::size_t joinedCount = 0;
            std::string joined;
            const Calendar& calendar = options.timeZone;
            DayCounter dayCounts;

            cuts = instanceBuilder::forEachInstance(
                inputs.events, options.window, calendar, inputs.enabledSources, inputs.excludedCalendars,
                inputs.categoryColors, inputs.calendarColors, options.holidays, options.emoji,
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
                      "CREATE INDEX ix_ie_start ON internal_events(startUTC);"
                      // The rows of the events one write changes (see the updates below).
                      "CREATE INDEX ix_ie_event ON internal_events(eventId);");
            dayCounts.write(*db_);
            writeIndexStateLocked(IndexState{options.window, options.timeZone.zoneId(), {}});
        },
        [&] { checkFault(commitSQL); });
    logCuts(cuts, options.limits);
    // Rows shared out to fit the index can only be shared out again by a rebuild.
    const bool full = std::any_of(cuts.begin(), cuts.end(), [](const IndexCut& cut) {
        return cut.reason == IndexCut::Reason::rowsPerRebuild;
    });
    if (full) {
        indexBasis_.reset();
    } else {
        auto basis = std::make_shared<IndexBasis>();
        basis->options = options;
        basis->options.stopRequested = nullptr;
        basis->settings.categoryColors = inputs.categoryColors;
        basis->settings.enabledSources = inputs.enabledSources;
        basis->settings.excludedCalendars = inputs.excludedCalendars;
        basis->settings.calendarColors = inputs.calendarColors;
        basis->rows = written;
        indexBasis_ = std::move(basis);
    }
    return written;
}

// ---- The index's own record, and days outside its window -----------------------------------

void CalendarStore::writeIndexStateLocked(const IndexState& state) {
    // Made here rather than by the schema: it is part of the derived cache, rewritten with it.
    db_->exec("CREATE TABLE IF NOT EXISTS internal_index_state (windowStart INTEGER, windowEnd INTEGER, "
              "zone TEXT, fingerprint TEXT); DELETE FROM internal_index_state;");
    db_->run(
        "INSERT INTO internal_index_state (windowStart, windowEnd, zone, fingerprint) VALUES (?, ?, ?, ?)",
        {millisSinceEpoch(state.window.start), millisSinceEpoch(state.window.end), state.zone,
         state.fingerprint});
}

std::optional<CalendarStore::IndexState> CalendarStore::indexState() {
    return viewRead([](SQLiteDB& db) -> std::optional<IndexState> {
        if (db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'internal_index_state'")
                .empty()) {
            return std::nullopt;
        }
        const auto rows =
            db.query("SELECT windowStart, windowEnd, zone, fingerprint FROM internal_index_state");
        if (rows.empty()) {
            return std::nullopt;
        }
        const auto start = storedText::intColumn(rows.front(), "windowStart");
        const auto end = storedText::intColumn(rows.front(), "windowEnd");
        if (!start || !end) {
            return std::nullopt;
        }
        IndexState state;
        state.window = {instantFromMillis(*start), instantFromMillis(*end)};
        state.zone = storedText::textColumn(rows.front(), "zone").value_or("");
        state.fingerprint = storedText::textColumn(rows.front(), "fingerprint").value_or("");
        return state;
    });
}

bool CalendarStore::IndexState::covers(DayKey fromDay, DayKey toDay, const Calendar& calendar) const {
    return fromDay.startIn(calendar) >= window.start && toDay.adding(1).startIn(calendar) <= window.end;
}

std::vector<EventInstance> CalendarStore::instancesExpanded(DayKey fromDay, DayKey toDay,
                                                            const RebuildOptions& options) {
    // A window two days wider on each side than the days: all-day rows sit at 12:00 UTC of
    // their days, which in a zone far from UTC lies outside that day's local hours. Every row
    // that covers one of the days touches it, as it touches any rebuild window around them.
    const Calendar& calendar = options.timeZone;
    const InstanceWindow window{fromDay.adding(-2).startIn(calendar), toDay.adding(3).startIn(calendar)};
    std::vector<EventInstance> rows;
    readLocked([&] {
        const IndexInputs inputs = readIndexInputsLocked();
        std::int64_t id = 0;
        instanceBuilder::forEachInstance(
            inputs.events, window, calendar, inputs.enabledSources, inputs.excludedCalendars,
            inputs.categoryColors, inputs.calendarColors, options.holidays, options.emoji,
            [&](const instanceBuilder::InstanceRow& row) {
                ++id; // numbered as a rebuild numbers its rows, so ties keep the rebuild's order
                if (row.displayDay <= toDay && lastDayOf(row, calendar) >= fromDay) {
                    EventInstance instance = row.toInstance();
                    instance.id = id;
                    rows.push_back(std::move(instance));
                }
            },
            options.limits);
        return true;
    });
    // The order of `instances`: all-day rows first, then by start, subject and id.
    std::sort(rows.begin(), rows.end(), [](const EventInstance& a, const EventInstance& b) {
        return std::tuple(!a.isAllDay, a.start, std::string_view(a.subject), a.id) <
               std::tuple(!b.isAllDay, b.start, std::string_view(b.subject), b.id);
    });
    return rows;
}

// ---- Updates for the events one write changes -----------------------------------------------
//
// Instead of a rebuild of the whole index, the rows of each changed series (its master and every
// detached occurrence, since a detached occurrence takes a day from its series) are made again by
// the same builder with the options of the last rebuild, and the holidays of the days those rows
// leave or reach are decided again, as the builder decides them, from the events' subjects on
// those days. The per-day tally follows the rows it counts.
//
// The result equals a rebuild's only while everything else the rebuild read is as it was, so
// the update is refused (and the caller rebuilds) when the categories' colours, the enabled
// sources or the calendars' choices and colours differ from the last rebuild's, when that
// rebuild had to cut rows to fit the index, and when the update would overfill it. Rows made
// again take new ids: only the order of rows equal in every shown value can differ from a
// rebuild's.

namespace {

// Ids as an SQL list: they are integers, so the text carries nothing from outside.
std::string idList(const std::set<std::int64_t>& ids) {
    std::string list;
    for (const std::int64_t id : ids) {
        list += list.empty() ? "" : ", ";
        list += std::to_string(id);
    }
    return list;
}

// Changes of the per-day tally: one-day rows counted in or out, by day and group.
class TallyChanges {
public:
    void add(DayKey day, std::string_view sourceId, std::string_view categories, bool isHoliday,
             bool isRecurring, bool completed, int delta) {
        deltas_[Key{day.value, std::string(sourceId), std::string(categories), isHoliday, isRecurring,
                    completed}] += delta;
    }

    void write(SQLiteDB& db) const {
        SQLiteStatement upsert = db.prepare(
            "INSERT INTO internal_day_counts (displayDay, sourceId, multiCategory, isHoliday, isRecurring, "
            "completed, instances) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (displayDay, sourceId, "
            "multiCategory, isHoliday, isRecurring, completed) DO UPDATE SET instances = instances + "
            "excluded.instances");
        for (const auto& [key, delta] : deltas_) {
            if (delta == 0) {
                continue;
            }
            const auto& [day, sourceId, categories, isHoliday, isRecurring, completed] = key;
            upsert.bindInt64(1, day);
            upsert.bindText(2, sourceId);
            upsert.bindText(3, categories);
            upsert.bindInt64(4, isHoliday ? 1 : 0);
            upsert.bindInt64(5, isRecurring ? 1 : 0);
            upsert.bindInt64(6, completed ? 1 : 0);
            upsert.bindInt64(7, delta);
            upsert.step();
            upsert.reset();
        }
        db.exec("DELETE FROM internal_day_counts WHERE instances <= 0");
    }

private:
    using Key = std::tuple<std::int32_t, std::string, std::string, bool, bool, bool>;
    std::map<Key, int> deltas_;
};

} // namespace

void CalendarStore::forgetIndexBasisLocked() {
    indexBasis_.reset();
}

bool CalendarStore::updateIndexLocked(const std::vector<std::int64_t>& changed) {
    if (!indexBasis_) {
        return false;
    }
    IndexInputs now;
    readIndexSettingsLocked(now);
    if (!now.sameSettings(indexBasis_->settings)) {
        return false;
    }
    // A savepoint, so that a refused or failed update leaves the caller's write to commit alone.
    db_->exec("SAVEPOINT index_update");
    try {
        const std::int64_t rowsBefore = indexBasis_->rows;
        updateIndexRowsLocked(changed);
        if (indexBasis_->rows > static_cast<std::int64_t>(indexBasis_->options.limits.rowsPerRebuild)) {
            indexBasis_->rows = rowsBefore;
            db_->exec("ROLLBACK TO index_update; RELEASE index_update");
            return false;
        }
        db_->exec("RELEASE index_update");
        return true;
    } catch (const std::exception& error) {
        coreLog::logger()->warn("Index: the update of changed events failed, the index is rebuilt: {}",
                                error.what());
        try {
            db_->exec("ROLLBACK TO index_update; RELEASE index_update");
        } catch (...) {
            // The caller's transaction rolls back as a whole then.
        }
        indexBasis_.reset();
        return false;
    }
}

void CalendarStore::updateIndexRowsLocked(const std::vector<std::int64_t>& changed) {
    IndexBasis& basis = *indexBasis_;
    const RebuildOptions& options = basis.options;
    const Calendar& calendar = options.timeZone;

    // ---- The series the changed events belong to, with every detached occurrence ------------
    std::set<std::int64_t> roots;
    for (const std::int64_t id : changed) {
        const auto rows = db_->query("SELECT parentId FROM calendar WHERE autoid = ?", {id});
        const auto parent = rows.empty() ? std::nullopt : storedText::intColumn(rows.front(), "parentId");
        roots.insert(parent && *parent > 0 ? *parent : id);
    }
    const std::string rootList = idList(roots);
    std::set<std::int64_t> family(roots.begin(), roots.end());
    family.insert(changed.begin(), changed.end());
    for (const auto& row : db_->query("SELECT autoid FROM calendar WHERE parentId IN (" + rootList + ")")) {
        if (const auto id = storedText::intColumn(row, "autoid")) {
            family.insert(*id);
        }
    }
    const std::string familyList = idList(family);
    const std::vector<CalendarEvent> events =
        eventsLocked(eventSelect(" WHERE (autoid IN (" + rootList + ") OR parentId IN (" + rootList +
                                 ")) AND (qmxdeleted = 0 OR parentId > 0)"),
                     {});

    // ---- The days that carry a holiday, as the rebuild dates them ----------------------------
    const Instant holidaysFrom = options.window.start - std::chrono::days{1};
    const Instant holidaysTo = options.window.end + std::chrono::days{1};
    std::unordered_set<std::int32_t> holidayDays;
    for (const auto& holiday : options.holidays) {
        if (holiday.date >= holidaysFrom && holiday.date < holidaysTo) {
            holidayDays.insert(DayKey::utc(holiday.date).value);
        }
    }
    std::set<std::int32_t> holidayDaysTouched;
    TallyChanges tally;

    // ---- The family's rows out --------------------------------------------------------------
    std::int64_t removed = 0;
    for (const auto& row : db_->query("SELECT displayDay, lastDay, sourceId, multiCategory, isRecurring, "
                                      "completed FROM internal_events WHERE eventId IN (" +
                                      familyList + ")")) {
        const DayKey day{static_cast<std::int32_t>(storedText::intColumn(row, "displayDay").value_or(0))};
        if (storedText::intColumn(row, "lastDay").value_or(0) == day.value) {
            tally.add(day, storedText::textColumn(row, "sourceId").value_or(""),
                      storedText::textColumn(row, "multiCategory").value_or(""), false,
                      storedText::intColumn(row, "isRecurring").value_or(0) != 0,
                      storedText::intColumn(row, "completed").value_or(0) != 0, -1);
        }
        if (holidayDays.contains(day.value)) {
            holidayDaysTouched.insert(day.value);
        }
        ++removed;
    }
    db_->run("DELETE FROM internal_events WHERE eventId IN (" + familyList + ")");

    // ---- Its rows as the builder makes them now ----------------------------------------------
    std::int64_t added = 0;
    {
        SQLiteStatement insert = db_->prepare(indexColumns::insertSQL());
        std::string joined;
        const auto cuts = instanceBuilder::forEachInstance(
            events, options.window, calendar, basis.settings.enabledSources, basis.settings.excludedCalendars,
            basis.settings.categoryColors, basis.settings.calendarColors, {}, options.emoji,
            [&](const instanceBuilder::InstanceRow& row) {
                joined = storedText::joinCategories(row.categories);
                const DayKey lastDay = lastDayOf(row, calendar);
                indexColumns::bind(insert, {row, lastDay, joined});
                insert.step();
                insert.reset();
                if (lastDay == row.displayDay) {
                    tally.add(row.displayDay, row.sourceId, joined, false, row.isRecurring, row.completed, 1);
                }
                if (holidayDays.contains(row.displayDay.value)) {
                    holidayDaysTouched.insert(row.displayDay.value);
                }
                ++added;
            },
            options.limits);
        for (const IndexCut& cut : cuts) {
            coreLog::logger()->warn("Index: event {} is not indexed in full ({} rows kept)", cut.eventId,
                                    cut.keptRows);
        }
    }

    // ---- The holidays of the days those rows left or reached ---------------------------------
    if (!holidayDaysTouched.empty()) {
        SQLiteStatement insert = db_->prepare(indexColumns::insertSQL());
        for (const std::int32_t value : holidayDaysTouched) {
            const DayKey day{value};
            for (const auto& row : db_->query("SELECT sourceId, multiCategory, isRecurring, completed FROM "
                                              "internal_events WHERE isHoliday = 1 AND displayDay = ?",
                                              {value})) {
                tally.add(day, storedText::textColumn(row, "sourceId").value_or(""),
                          storedText::textColumn(row, "multiCategory").value_or(""), true,
                          storedText::intColumn(row, "isRecurring").value_or(0) != 0,
                          storedText::intColumn(row, "completed").value_or(0) != 0, -1);
                ++removed;
            }
            db_->run("DELETE FROM internal_events WHERE isHoliday = 1 AND displayDay = ?", {value});
            // The builder matches the events' own subjects, not the rows' shortened ones.
            std::unordered_set<std::string> subjectKeys;
            for (const auto& row : db_->query("SELECT DISTINCT c.subject AS subject FROM internal_events i "
                                              "JOIN calendar c ON c.autoid = i.eventId "
                                              "WHERE i.isHoliday = 0 AND i.displayDay = ?",
                                              {value})) {
                subjectKeys.insert(
                    instanceBuilder::holidayMatchKey(storedText::textColumn(row, "subject").value_or("")));
            }
            for (const auto& holiday : options.holidays) {
                if (holiday.date < holidaysFrom || holiday.date >= holidaysTo ||
                    DayKey::utc(holiday.date) != day || instanceBuilder::isCovered(holiday, subjectKeys)) {
                    continue;
                }
                const instanceBuilder::InstanceRow row = instanceBuilder::holidayRow(holiday);
                indexColumns::bind(insert, {row, day, ""});
                insert.step();
                insert.reset();
                tally.add(day, row.sourceId, "", true, false, false, 1);
                ++added;
            }
        }
    }
    tally.write(*db_);
    basis.rows += added - removed;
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
