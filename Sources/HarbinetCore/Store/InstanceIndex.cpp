// The instance index's rebuild, its reuse and its record; see InstanceIndex.h.
//
// A rebuild reads events, category colours, enabled sources and calendar choices, expands them
// (instanceBuilder) and writes every row again inside one transaction, all with the store's
// mutex held. Rows are streamed from the builder straight into one prepared INSERT, so no row
// is copied into a list first. A rebuild that fails anywhere, a read included, throws and leaves
// the previous index in place: an index emptied by one busy database would look like a calendar
// with no events, and observers would be told it changed. What the builder's limits cut is
// logged after the commit, naming the events, at most `loggedCuts` lines per rebuild. Beside the
// rows the rebuild writes how many one-day rows each day holds (`internal_day_counts`, see
// DayCount), so the month views need not read a busy day's rows to say how busy it is.
//
// Between rebuilds the rows of single events are made again by the updates (IndexUpdates.cpp),
// from the basis each rebuild here leaves: the options and settings it was made with.
#include "Store/InstanceIndex.h"

#include "Records/Category.h"
#include "Store/DayCounter.h"
#include "Store/IndexColumns.h"
#include "Store/StoredText.h"
#include "Util/CoreLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <date/tz.h>
#include <string>
#include <tuple>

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

// What a rebuild with `options` writes besides what it reads from the database, as a 64-bit
// FNV-1a hash in hexadecimal: the caller's key, the window, the zone (and the time zone
// rules' version, since new rules move timed rows), the limits, the holidays and the version
// of the rows themselves. Hashed, not kept whole: a few countries give hundreds of holidays.
// Nothing here comes from a peer, so a hash that is not made to resist forgery is enough.
std::string optionsFingerprint(const InstanceIndex::RebuildOptions& options) {
    // Raise when the builder's rows or the index's tables change, so an index written by an
    // older build is made again rather than kept.
    constexpr std::string_view rowsVersion = "rows 2";
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto add = [&](std::string_view text) {
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        }
        // A separator that no text holds, so "ab"+"c" and "a"+"bc" differ.
        hash = (hash ^ 0xffU) * 0x100000001b3ULL;
    };
    const auto addNumber = [&](std::int64_t value) { add(std::to_string(value)); };
    add(rowsVersion);
    add(*options.reuseKey);
    addNumber(millisSinceEpoch(options.window.start));
    addNumber(millisSinceEpoch(options.window.end));
    add(options.timeZone.zoneId());
    try {
        add(date::get_tzdb().version);
    } catch (const std::exception&) {
        add("no tzdb version");
    }
    addNumber(static_cast<std::int64_t>(options.limits.rowsPerEvent));
    addNumber(static_cast<std::int64_t>(options.limits.rowsPerRebuild));
    // Only the holidays the builder takes: those dated a day around the window.
    const Instant holidaysFrom = options.window.start - std::chrono::days{1};
    const Instant holidaysTo = options.window.end + std::chrono::days{1};
    for (const HolidayInstance& holiday : options.holidays) {
        if (holiday.date < holidaysFrom || holiday.date >= holidaysTo) {
            continue;
        }
        addNumber(millisSinceEpoch(holiday.date));
        add(holiday.subject);
        add(holiday.emoji);
        add(holiday.country);
        addNumber(static_cast<std::int64_t>(holiday.matchNames.size()));
        for (const std::string& name : holiday.matchNames) {
            add(name);
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The triggers that count every write the index is made from: each event, each category's
// name and colour, each source's id and state, each calendar's choice and colour. A write of
// anything else (a sync stamp, an alarm), or one that leaves those values as they were, leaves
// the count alone.
constexpr std::string_view changeTriggerNames[] = {
    "internal_count_calendar_insert",   "internal_count_calendar_update",
    "internal_count_calendar_delete",   "internal_count_categories_insert",
    "internal_count_categories_update", "internal_count_categories_delete",
    "internal_count_source_insert",     "internal_count_source_update",
    "internal_count_source_delete",     "internal_count_calendars_insert",
    "internal_count_calendars_update",  "internal_count_calendars_delete",
};

// Rebuilds end at once when asked to stop, even inside a long statement (the indexes over a
// big table take seconds): the stop check is also asked while statements run, and the
// statement's "interrupted" error becomes `RebuildStopped`. Removed before the transaction
// ends, so its COMMIT or ROLLBACK always runs to the end.
class StopWhileRunning {
public:
    StopWhileRunning(SQLiteDB& db, const std::function<bool()>& stopRequested) : db_(db) {
        if (stopRequested) {
            db_.setInterruptCheck(stopRequested);
        }
    }
    ~StopWhileRunning() { db_.setInterruptCheck({}); }
    StopWhileRunning(const StopWhileRunning&) = delete;
    StopWhileRunning& operator=(const StopWhileRunning&) = delete;

private:
    SQLiteDB& db_;
};

// Lets the rebuild's commit skip the wait for the disk (PRAGMA synchronous = NORMAL, safe with
// write-ahead logging), and sets it back (FULL, the default) for every other write after it.
class RelaxedSyncWhileRebuilding {
public:
    RelaxedSyncWhileRebuilding(SQLiteDB& db, bool writable) : db_(db), writable_(writable) {
        if (writable_) {
            db_.exec("PRAGMA synchronous = NORMAL");
        }
    }
    ~RelaxedSyncWhileRebuilding() {
        if (!writable_) {
            return;
        }
        try {
            db_.exec("PRAGMA synchronous = FULL");
        } catch (const std::exception& error) {
            coreLog::logger()->warn("Index: the database's sync setting could not be set back: {}",
                                    error.what());
        }
    }
    RelaxedSyncWhileRebuilding(const RelaxedSyncWhileRebuilding&) = delete;
    RelaxedSyncWhileRebuilding& operator=(const RelaxedSyncWhileRebuilding&) = delete;

private:
    SQLiteDB& db_;
    bool writable_;
};

} // namespace

// ---- Window ---------------------------------------------------------------------------------

InstanceWindow InstanceIndex::cacheWindow(Instant now, const Calendar& calendar) {
    const Instant today = calendar.startOfDay(now);
    return InstanceWindow{calendar.addMonths(today, -2), calendar.addMonths(today, 14)};
}

// The last day an instance covers, by the rule of EventInstance::lastDay: all-day rows end
// at 12:00 UTC of their last day; a timed row that ends exactly at midnight does not reach
// into the next day, and a zero-length one covers only its start day.
DayKey InstanceIndex::lastDayOf(const instanceBuilder::InstanceRow& row, const Calendar& calendar) {
    if (row.isAllDay) {
        return DayKey::utc(row.end);
    }
    if (row.end > row.start) {
        return DayKey::from(row.end - std::chrono::seconds{1}, calendar);
    }
    return DayKey::from(row.start, calendar);
}

void InstanceIndex::forgetIndexBasisLocked() {
    indexBasis_.reset();
}

// ---- Rebuild --------------------------------------------------------------------------------

InstanceIndex::IndexInputs InstanceIndex::readIndexInputsOn(SQLiteDB& db) {
    IndexInputs inputs;
    inputs.events = eventsOn(db, eventSelect(" WHERE qmxdeleted = 0 OR parentId > 0"), {});
    readIndexSettingsOn(db, inputs);
    return inputs;
}

void InstanceIndex::readIndexSettingsLocked(IndexInputs& inputs) {
    readIndexSettingsOn(*db_, inputs);
}

void InstanceIndex::readIndexSettingsOn(SQLiteDB& db, IndexInputs& inputs) {
    for (const auto& row : db.query("SELECT name, color FROM categories")) {
        Category category;
        category.color = storedText::textColumn(row, "color").value_or("");
        // The first row of a name wins; a colour text that does not read draws in the
        // default blue, as the category list shows it, never as transparent black.
        inputs.categoryColors.emplace(
            instanceBuilder::categoryKey(storedText::textColumn(row, "name").value_or("")), category.argb());
    }

    for (const auto& row : db.query("SELECT id FROM source WHERE enabled = 1")) {
        if (auto id = storedText::textColumn(row, "id")) {
            inputs.enabledSources.insert(std::move(*id));
        }
    }

    for (const auto& row : db.query("SELECT sourceId, remoteId, colorInt, included FROM source_calendar")) {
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

std::int64_t InstanceIndex::rebuildInstances(const RebuildOptions& options) {
    const std::int64_t written = locked([&] {
        if (options.reuseKey) {
            if (const auto kept = reusableIndexLocked(options)) {
                rebuildsReused_.fetch_add(1, std::memory_order_relaxed);
                return *kept;
            }
        }
        // Counted before the events are read: a write after this point makes the stored
        // count older than the data, which only costs a rebuild.
        const auto changes = dataChangesLocked();
        IndexInputs inputs;
        {
            // The events of a large calendar take a while to read: a stop ends that too.
            const StopWhileRunning stopping(*db_, options.stopRequested);
            try {
                inputs = readIndexInputsOn(*db_);
            } catch (const SQLiteError&) {
                if (options.stopRequested && options.stopRequested()) {
                    throw RebuildStopped();
                }
                throw;
            }
        }
        inputs.changeCount = changes;
        return writeIndexLocked(inputs, options);
    });
    notifyObservers();
    return written;
}

void InstanceIndex::notifyObservers() {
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

std::int64_t InstanceIndex::writeIndexLocked(const IndexInputs& inputs, const RebuildOptions& options) {
    std::int64_t statementNumber = 0;
    const auto checkFault = [&](std::string_view sql) {
        if (++statementNumber == rebuildWriteFault_) {
            throw SQLiteError("injected write failure in " + std::string(sql));
        }
    };

    if (options.stopRequested && options.stopRequested()) {
        throw RebuildStopped();
    }
    if (readOnly_ && !scratchIndex_) {
        makeScratchIndexLocked();
    }
    std::int64_t written = 0;
    std::vector<IndexCut> cuts;
    bool full = false;
    const auto stopIfAsked = [&] {
        if (options.stopRequested && options.stopRequested()) {
            throw RebuildStopped();
        }
    };
    // The index is a cache made again from the events whenever it is missing, so its commit
    // need not wait for the disk: a power cut may lose the new index (the last one, or none, is
    // read then, with a record that makes the next start rebuild it) but never damages the
    // file (write-ahead log). The wait was most of a quit's during a rebuild of a large
    // calendar, since the commit cannot be interrupted.
    const RelaxedSyncWhileRebuilding relaxed(*db_, !readOnly_);
    withTransaction(
        [&] {
            const StopWhileRunning stopping(*db_, options.stopRequested);
            try {
                checkFault(deleteSQL);
                // Rows come in event order, not day order: kept up to date row by row, the day
                // indexes would grow at random places and need a page cache of their whole size. The
                // table alone grows at its end; the indexes are made again at the end from one sort.
                db_->exec("DROP INDEX IF EXISTS ix_ie_day; DROP INDEX IF EXISTS ix_ie_last; "
                          "DROP INDEX IF EXISTS ix_ie_span; DROP INDEX IF EXISTS ix_ie_start; "
                          "DROP INDEX IF EXISTS ix_ie_event; DROP INDEX IF EXISTS ix_ie_alarm;");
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
                        stopIfAsked();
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
                    options.limits, stopIfAsked);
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
                          "CREATE INDEX ix_ie_event ON internal_events(eventId);"
                          // The few rows with an alarm, by start (the alarm scheduler's reads).
                          "CREATE INDEX ix_ie_alarm ON internal_events(startUTC) WHERE hasAlarm = 1;");
                dayCounts.write(*db_);
                // Rows shared out to fit the index can only be shared out again by a rebuild.
                full = std::any_of(cuts.begin(), cuts.end(), [](const IndexCut& cut) {
                    return cut.reason == IndexCut::Reason::rowsPerRebuild;
                });
                const IndexState state{
                    .window = options.window,
                    .zone = options.timeZone.zoneId(),
                    .fingerprint = options.reuseKey ? optionsFingerprint(options) : std::string(),
                    .changeCount = std::nullopt,
                    .rows = written,
                    .full = full,
                };
                writeIndexStateLocked(state, inputs.changeCount);
            } catch (const SQLiteError&) {
                // A statement the stop check interrupted.
                stopIfAsked();
                throw;
            }
        },
        [&] { checkFault(commitSQL); });
    logCuts(cuts, options.limits);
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

void InstanceIndex::writeIndexStateLocked(IndexState state, std::optional<std::int64_t> changeCount) {
    if (readOnly_) {
        // The record of the index in TEMP tables goes beside it; with no count of writes it is
        // never kept by a later rebuild, and the file gets no triggers.
        db_->exec(
            "DROP TABLE IF EXISTS temp.internal_index_state; "
            "CREATE TEMP TABLE internal_index_state (windowStart INTEGER, windowEnd INTEGER, zone TEXT, "
            "fingerprint TEXT, changeCount INTEGER, rowCount INTEGER, isFull INTEGER);");
        state.changeCount.reset();
        insertIndexStateLocked(state);
        return;
    }
    // Made here rather than by the schema: they are part of the derived cache, written with it
    // (the record made again whole, so a record of an older build takes the columns of this one).
    db_->exec("DROP TABLE IF EXISTS internal_index_state; "
              "CREATE TABLE internal_index_state (windowStart INTEGER, windowEnd INTEGER, zone TEXT, "
              "fingerprint TEXT, changeCount INTEGER, rowCount INTEGER, isFull INTEGER);"
              "CREATE TABLE IF NOT EXISTS internal_data_changes (n INTEGER NOT NULL);"
              "INSERT INTO internal_data_changes (n) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM "
              "internal_data_changes);"
              "CREATE TRIGGER IF NOT EXISTS internal_count_calendar_insert AFTER INSERT ON calendar "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_calendar_update AFTER UPDATE ON calendar "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_calendar_delete AFTER DELETE ON calendar "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_categories_insert AFTER INSERT ON categories "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_categories_update AFTER UPDATE ON categories "
              "WHEN OLD.name IS NOT NEW.name OR OLD.color IS NOT NEW.color "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_categories_delete AFTER DELETE ON categories "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_source_insert AFTER INSERT ON source "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_source_update AFTER UPDATE ON source "
              "WHEN OLD.id IS NOT NEW.id OR OLD.enabled IS NOT NEW.enabled "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_source_delete AFTER DELETE ON source "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_calendars_insert AFTER INSERT ON source_calendar "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_calendars_update AFTER UPDATE ON source_calendar "
              "WHEN OLD.sourceId IS NOT NEW.sourceId OR OLD.remoteId IS NOT NEW.remoteId OR OLD.colorInt IS "
              "NOT NEW.colorInt OR OLD.included IS NOT NEW.included "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;"
              "CREATE TRIGGER IF NOT EXISTS internal_count_calendars_delete AFTER DELETE ON source_calendar "
              "BEGIN UPDATE internal_data_changes SET n = n + 1; END;");
    // An index read before the count was set up reflects the writes up to now: the store's
    // mutex has been held since.
    state.changeCount = changeCount ? changeCount : dataChangesLocked();
    insertIndexStateLocked(state);
}

void InstanceIndex::insertIndexStateLocked(const IndexState& state) {
    db_->run("INSERT INTO internal_index_state (windowStart, windowEnd, zone, fingerprint, changeCount, "
             "rowCount, isFull) VALUES (?, ?, ?, ?, ?, ?, ?)",
             {millisSinceEpoch(state.window.start), millisSinceEpoch(state.window.end), state.zone,
              state.fingerprint, state.changeCount, state.rows, std::int64_t{state.full ? 1 : 0}});
}

std::optional<std::int64_t> InstanceIndex::dataChangesLocked() {
    return dataChangesOn(*db_);
}

std::optional<std::int64_t> InstanceIndex::dataChangesOn(SQLiteDB& db) {
    std::string names;
    for (const std::string_view name : changeTriggerNames) {
        names += names.empty() ? "'" : ", '";
        names += name;
        names += "'";
    }
    // A table made again (by a migration, say) loses its triggers: then the count says nothing.
    const auto triggers = db.query("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'trigger' AND "
                                   "name IN (" +
                                   names + ")");
    if (triggers.empty() || storedText::intColumn(triggers.front(), "n").value_or(0) !=
                                static_cast<std::int64_t>(std::size(changeTriggerNames))) {
        return std::nullopt;
    }
    const auto rows = db.query("SELECT n FROM internal_data_changes");
    return rows.empty() ? std::nullopt : storedText::intColumn(rows.front(), "n");
}

std::shared_ptr<const InstanceIndex::IndexInputs> InstanceIndex::expansionInputsOn(SQLiteDB& db) {
    // The count first: a write between it and the read leaves inputs newer than their count,
    // which the next call reads again, never older ones kept as current.
    const std::optional<std::int64_t> changes = dataChangesOn(db);
    if (changes) {
        const std::lock_guard lock(expansionInputsMutex_);
        if (expansionInputs_ && expansionInputs_->changeCount == changes) {
            return expansionInputs_;
        }
    }
    auto inputs = std::make_shared<IndexInputs>(readIndexInputsOn(db));
    inputs->changeCount = changes;
    std::shared_ptr<const IndexInputs> read = std::move(inputs);
    const std::lock_guard lock(expansionInputsMutex_);
    // Without a count (no rebuild has set it up) nothing tells the inputs are still current.
    expansionInputs_ = changes ? read : nullptr;
    return read;
}

std::optional<std::int64_t> InstanceIndex::reusableIndexLocked(const RebuildOptions& options) {
    try {
        if (db_->query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'internal_index_state'")
                .empty()) {
            return std::nullopt;
        }
        const auto rows =
            db_->query("SELECT fingerprint, changeCount, rowCount, isFull FROM internal_index_state");
        if (rows.size() != 1) {
            return std::nullopt;
        }
        const SQLRow& row = rows.front();
        const auto stored = storedText::textColumn(row, "fingerprint");
        const auto changeCount = storedText::intColumn(row, "changeCount");
        const auto count = storedText::intColumn(row, "rowCount");
        if (!stored || stored->empty() || !changeCount || !count || *changeCount != dataChangesLocked() ||
            *stored != optionsFingerprint(options)) {
            return std::nullopt;
        }
        // Kept: the updates after it start from it, as after a rebuild with these options.
        if (storedText::intColumn(row, "isFull").value_or(1) != 0) {
            indexBasis_.reset();
        } else {
            auto basis = std::make_shared<IndexBasis>();
            basis->options = options;
            basis->options.stopRequested = nullptr;
            readIndexSettingsLocked(basis->settings);
            basis->rows = *count;
            indexBasis_ = std::move(basis);
        }
        return *count;
    } catch (const std::exception& error) {
        // Not kept: the rebuild that follows reports what is wrong with the file, if anything.
        coreLog::logger()->warn("Index: the stored index could not be checked, it is rebuilt: {}",
                                error.what());
        return std::nullopt;
    }
}

std::optional<InstanceIndex::IndexState> InstanceIndex::indexState() {
    return viewRead([](SQLiteDB& db) -> std::optional<IndexState> {
        if (db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'internal_index_state'")
                .empty()) {
            return std::nullopt;
        }
        const auto rows = db.query("SELECT * FROM internal_index_state");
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
        state.changeCount = storedText::intColumn(rows.front(), "changeCount");
        state.rows = storedText::intColumn(rows.front(), "rowCount").value_or(0);
        state.full = storedText::intColumn(rows.front(), "isFull").value_or(0) != 0;
        return state;
    });
}

bool InstanceIndex::IndexState::covers(DayKey fromDay, DayKey toDay, const Calendar& calendar) const {
    return fromDay.startIn(calendar) >= window.start && toDay.adding(1).startIn(calendar) <= window.end;
}

std::vector<EventInstance> InstanceIndex::instancesExpanded(DayKey fromDay, DayKey toDay,
                                                            const RebuildOptions& options) {
    // A window two days wider on each side than the days: all-day rows sit at 12:00 UTC of
    // their days, which in a zone far from UTC lies outside that day's local hours. Every row
    // that covers one of the days touches it, as it touches any rebuild window around them.
    const Calendar& calendar = options.timeZone;
    const InstanceWindow window{fromDay.adding(-2).startIn(calendar), toDay.adding(3).startIn(calendar)};
    std::vector<EventInstance> rows;
    // The reads go through the views' connection, so they neither wait for a rebuild writing
    // the index (a first start's takes seconds on a busy calendar) nor hold it up; the
    // expansion runs beside the store's other operations (the application builds months ahead
    // on a worker). The events are read again only after a write the index is made from.
    const std::shared_ptr<const IndexInputs> inputs =
        viewRead([&](SQLiteDB& db) { return expansionInputsOn(db); });
    if (!inputs) {
        return rows;
    }
    std::int64_t id = 0;
    instanceBuilder::forEachInstance(
        inputs->events, window, calendar, inputs->enabledSources, inputs->excludedCalendars,
        inputs->categoryColors, inputs->calendarColors, options.holidays, options.emoji,
        [&](const instanceBuilder::InstanceRow& row) {
            ++id; // numbered as a rebuild numbers its rows, so ties keep the rebuild's order
            if (row.displayDay <= toDay && lastDayOf(row, calendar) >= fromDay) {
                EventInstance instance = row.toInstance();
                instance.id = id;
                rows.push_back(std::move(instance));
            }
        },
        options.limits);
    // The order of `instances`: all-day rows first, then by start, subject and id. The keys are
    // sorted and each row moved once into its place: a busy range holds a hundred thousand rows,
    // and sorting the rows themselves moved each one many times.
    struct Key {
        bool timed;
        Instant start;
        std::string_view subject;
        std::int64_t id;
        std::size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keys.push_back({!rows[i].isAllDay, rows[i].start, rows[i].subject, rows[i].id, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.timed, a.start, a.subject, a.id) < std::tie(b.timed, b.start, b.subject, b.id);
    });
    std::vector<EventInstance> sorted;
    sorted.reserve(rows.size());
    for (const Key& key : keys) {
        sorted.push_back(std::move(rows[key.at]));
    }
    return sorted;
}

// ---- A file nobody may write ---------------------------------------------------------------
//
// A file nobody may write still shows its current events: its index is rebuilt into TEMP
// tables of the store's connection. SQLite looks an unqualified name up in the TEMP schema
// first, so every statement of the rebuild and of the reads reaches these twins once they exist,
// and until then the file's own index (the last writable run's) is read. The twins of the index
// names let the rebuild's DROP INDEX find them before the file's own.
void InstanceIndex::makeScratchIndexLocked() {
    std::string columns = "id INTEGER PRIMARY KEY";
    for (const indexColumns::Column& column : indexColumns::all()) {
        if (column.name != "id") {
            columns.append(", ").append(column.name);
        }
    }
    db_->run("CREATE TEMP TABLE IF NOT EXISTS internal_events (" + columns + ")");
    db_->exec("CREATE INDEX IF NOT EXISTS temp.ix_ie_day ON internal_events(displayDay);"
              "CREATE INDEX IF NOT EXISTS temp.ix_ie_last ON internal_events(lastDay);"
              "CREATE INDEX IF NOT EXISTS temp.ix_ie_span ON internal_events(displayDay);"
              "CREATE INDEX IF NOT EXISTS temp.ix_ie_start ON internal_events(startUTC);"
              "CREATE INDEX IF NOT EXISTS temp.ix_ie_event ON internal_events(eventId);"
              "CREATE INDEX IF NOT EXISTS temp.ix_ie_alarm ON internal_events(startUTC) WHERE hasAlarm = 1;");
    if (DayCounter::isStored(*db_)) {
        db_->exec("CREATE TEMP TABLE IF NOT EXISTS internal_day_counts AS "
                  "SELECT * FROM main.internal_day_counts LIMIT 0");
    }
    scratchIndex_ = true;
}

// ---- Change observers and the fault seam ----------------------------------------------------

std::uint64_t InstanceIndex::addChangeObserver(ChangeObserver observer) {
    std::lock_guard lock(observersMutex_);
    const auto token = nextObserverToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void InstanceIndex::removeChangeObserver(std::uint64_t token) {
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void InstanceIndex::setRebuildWriteFault(std::int64_t failingWrite) {
    locked([&] { rebuildWriteFault_ = failingWrite; });
}

} // namespace harbinet
