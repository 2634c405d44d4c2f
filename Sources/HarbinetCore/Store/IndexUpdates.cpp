// Updates of the instance index for the events one write changes; see IndexUpdates.h.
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
#include "Store/IndexUpdates.h"

#include "Store/IndexColumns.h"
#include "Store/StoredText.h"
#include "Util/CoreLog.h"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>

namespace harbinet {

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

bool IndexUpdates::updateIndexLocked(const std::vector<std::int64_t>& changed,
                                     std::optional<std::int64_t> changesBefore) {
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
        // The stored record follows: its rows, and its count of writes when the index was up
        // to date before this write (else a rebuild is still owed for the writes before).
        db_->run("UPDATE internal_index_state SET rowCount = ?, changeCount = CASE WHEN changeCount = ? THEN "
                 "(SELECT n FROM internal_data_changes) ELSE changeCount END",
                 {indexBasis_->rows, changesBefore});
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

void IndexUpdates::updateIndexRowsLocked(const std::vector<std::int64_t>& changed) {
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

} // namespace harbinet
