// The reads of the instance index; see IndexReads.h.
#include "Store/IndexReads.h"

#include "Store/DayCounter.h"
#include "Store/IndexColumns.h"
#include "Store/StoredText.h"
#include "Util/CoreLog.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

namespace harbinet {

// Wraps the list in a span without copying it. The list's array lives until the caller's full
// expression ends, which is long enough because the read is finished when this returns.
void IndexReads::visitInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                  std::initializer_list<std::int64_t> values, const InstanceReader& visit) {
    visitInstancesOn(db, whereAndOrder, std::span<const std::int64_t>(values.begin(), values.size()), visit);
}

// All the reads of whole index rows except the alarm read come through here. `values` go to the
// question marks of `whereAndOrder` from left to right, so their number and order must match that
// text. Rows are handed over one at a time while the statement is open, and are moved, so `visit`
// may keep them.
void IndexReads::visitInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                  std::span<const std::int64_t> values, const InstanceReader& visit) {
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
                    // The row is counted and passed over without calling `visit`, so one bad row
                    // does not end the read.
                    ++count;
                    continue;
                }
                // Leaving the loop ends the stepping, so the rows after this one are not fetched
                // from the database at all.
                if (!visit(std::move(instance))) {
                    break;
                }
            }
            return count;
        });
    // Logged once for the whole read, after the statement is done with, rather than once per row.
    // After an early stop the number covers just the rows reached.
    if (skipped > 0) {
        coreLog::logger()->warn("Index: {} rows dated outside the years 1...9999 were skipped", skipped);
    }
}

// Adapts a visitor without a result to the stopping kind by answering true each time, so the read
// runs to its last row. `visit` must hold a function: calling an empty std::function throws.
void IndexReads::visitAllInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                     std::initializer_list<std::int64_t> values,
                                     const InstanceVisitor& visit) {
    visitInstancesOn(db, whereAndOrder, values, [&visit](EventInstance&& instance) {
        visit(std::move(instance));
        return true;
    });
}

namespace {

// A row covers the days from `displayDay` to `lastDay`, so it overlaps the range if it begins by
// the range's end and ends no earlier than the range's start. For days 10 to 12, a row of 8 to 10
// matches (8 <= 12, 10 >= 10) and one of 5 to 9 does not. The final `id` settles ties, so the
// order is the same on each read.
constexpr std::string_view byDayRange =
    "WHERE displayDay <= ? AND lastDay >= ? ORDER BY isAllDay DESC, startUTC, subject, id";

} // namespace

std::vector<EventInstance> IndexReads::instances(DayKey fromDay, DayKey toDay) {
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> out;
        // The end of the range comes first, since the first question mark limits `displayDay` from
        // above and the second limits `lastDay` from below.
        visitAllInstancesOn(db, byDayRange, {toDay.value, fromDay.value},
                            [&out](EventInstance&& instance) { out.push_back(std::move(instance)); });
        return out;
    });
}

// Shares its condition and order with `instances`, but holds one row at a time instead of building
// a list. The true returned inside means that the read ran to its end.
bool IndexReads::visitInstances(DayKey fromDay, DayKey toDay, const InstanceVisitor& visit) {
    return viewRead([&](SQLiteDB& db) {
        visitAllInstancesOn(db, byDayRange, {toDay.value, fromDay.value}, visit);
        return true;
    });
}

// `reachDays` gives the search on `displayDay` a lower bound, so that it need not look through
// every earlier row. With fromDay 100 and a reach of 30, rows beginning on days 70 to 99 are found
// if they last until day 100 or later; a longer row that began on day 69 is left out.
bool IndexReads::visitInstancesReaching(DayKey fromDay, DayKey toDay, int reachDays,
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
// Together with `spanning` this divides the rows in two: there `lastDay` is greater than
// `displayDay`, here both equal the same day. No row matches both, so a reader may combine the two
// without removing duplicates. The day is bound twice, once for each column.
constexpr std::string_view oneDay =
    "WHERE displayDay = ? AND lastDay = ? ORDER BY isHoliday DESC, isAllDay DESC, startUTC, subject, id";
// `dayCountOf` takes these columns by position, so a change to their order must be made in both
// places. A day may give several rows, one for each stored combination of source, categories and
// flags.
constexpr std::string_view dayCountsSQL =
    "SELECT displayDay, sourceId, multiCategory, isHoliday, isRecurring, completed, instances "
    "FROM internal_day_counts WHERE displayDay >= ? AND displayDay <= ?";

// NULL or unreadable columns become 0, empty text or false, so one poor row does not fail the
// whole read.
DayCount dayCountOf(const SQLiteStatement& row) {
    DayCount count;
    count.day = DayKey{static_cast<std::int32_t>(row.column(0).int64().value_or(0))};
    count.sourceId = row.column(1).string().value_or("");
    count.categories = storedText::splitCategories(row.column(2).string().value_or(""));
    count.isHoliday = row.column(3).int64().value_or(0) != 0;
    count.isRecurring = row.column(4).int64().value_or(0) != 0;
    count.completed = row.column(5).int64().value_or(0) != 0;
    // Limited to 0 through 16777216 before the cast, so a damaged value can neither be negative
    // nor overflow an int. A stored -5 becomes 0.
    count.instances =
        static_cast<int>(std::clamp<std::int64_t>(row.column(6).int64().value_or(0), 0, 1 << 24));
    return count;
}

// Hands `visitor` the stored counts of the days from `fromDay` to `toDay`, read on `db`.
void visitDayCountsOn(SQLiteDB& db, DayKey fromDay, DayKey toDay,
                      const IndexReads::DayRangeVisitor& visitor) {
    // Both ends are included, so passing the same day twice reads that single day, as `visitDays`
    // does.
    db.withStatement(dayCountsSQL, [&](SQLiteStatement& statement) {
        statement.bindInt64(1, fromDay.value);
        statement.bindInt64(2, toDay.value);
        while (statement.step()) {
            visitor.count(dayCountOf(statement));
        }
    });
}

} // namespace

// The visitor gets all the counts first, then the rows covering several days, then the one-day
// rows in the order of `firstRowsOf`. The three functions of `visitor` must be set, as each is
// called without a test when there is something to give it.
bool IndexReads::visitDayRange(DayKey fromDay, DayKey toDay, int reachDays,
                               std::span<const DayKey> firstRowsOf, const DayRangeVisitor& visitor) {
    return viewRead([&](SQLiteDB& db) {
        // One read transaction, so the counts and the rows come from the same rebuild.
        return inTransaction(
            db, "BEGIN",
            [&] {
                // Tested inside the transaction, so the answer holds for the reads below. Without
                // counts the function returns before anything is handed over, and the caller can
                // turn to another read with no partial result to discard.
                if (!DayCounter::isStored(db)) {
                    return false;
                }
                visitDayCountsOn(db, fromDay, toDay, visitor);
                visitAllInstancesOn(db, spanning,
                                    {fromDay.adding(-reachDays).value, toDay.value, fromDay.value},
                                    visitor.spanning);
                // One statement run per day. A false from `oneDay` ends that day's rows only; the
                // next day is still read.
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

// No ids means that nothing is visited and the result is true. The transaction keeps all groups on
// one snapshot, so an update committed between two groups cannot mix old and new rows. The ids
// should be distinct: one that stands in two groups has its rows visited twice.
bool IndexReads::visitEventInstancesReaching(std::span<const std::int64_t> eventIds, DayKey fromDay,
                                             DayKey toDay, int reachDays, const InstanceVisitor& visit) {
    // A few ids at a time through one statement text, so the kept statement is reused; the
    // last group repeats its first id to fill the list.
    constexpr std::size_t perRead = 8;
    // The list must have as many question marks as `perRead`, here 8, and the three day bounds
    // must follow it, because the values are bound in that order.
    constexpr std::string_view ofEvents = "WHERE eventId IN (?, ?, ?, ?, ?, ?, ?, ?) AND displayDay >= ? AND "
                                          "displayDay <= ? AND lastDay >= ?";
    return viewRead([&](SQLiteDB& db) {
        return inTransaction(
            db, "BEGIN",
            [&] {
                for (std::size_t at = 0; at < eventIds.size(); at += perRead) {
                    // Eleven values: the eight ids in 0 to 7, then the three day bounds in 8 to
                    // 10.
                    std::array<std::int64_t, perRead + 3> values{};
                    for (std::size_t i = 0; i < perRead; ++i) {
                        // For 10 ids the second group starts at 8 and holds ids 8 and 9, then id 8
                        // six more times. Repeats inside an IN list add no rows, so the filling
                        // does not change the result.
                        values[i] = eventIds[at + i < eventIds.size() ? at + i : at];
                    }
                    values[perRead] = fromDay.adding(-reachDays).value;
                    values[perRead + 1] = toDay.value;
                    values[perRead + 2] = fromDay.value;
                    visitInstancesOn(db, ofEvents, values, [&visit](EventInstance&& instance) {
                        visit(std::move(instance));
                        return true;
                    });
                }
                return true;
            },
            [] {});
    });
}

// Adds up in SQL the counts that `visitDayRange` gives singly. A day stored as 3 holiday rows and
// 4 others is visited once, with 7 instances and 3 holidays. Days without a stored count are not
// visited, so the caller must take a missing day as zero.
bool IndexReads::visitDayTotals(DayKey fromDay, DayKey toDay, const DayTotalVisitor& visit) {
    constexpr std::string_view totalsSQL =
        "SELECT displayDay, SUM(instances), SUM(CASE WHEN isHoliday = 1 THEN instances ELSE 0 END) "
        "FROM internal_day_counts WHERE displayDay >= ? AND displayDay <= ? GROUP BY displayDay";
    return viewRead([&](SQLiteDB& db) {
        if (!DayCounter::isStored(db)) {
            return false;
        }
        db.withStatement(totalsSQL, [&](SQLiteStatement& statement) {
            statement.bindInt64(1, fromDay.value);
            statement.bindInt64(2, toDay.value);
            while (statement.step()) {
                // The sums are limited to the same range as the single counts, so that they fit an
                // int whatever the table holds.
                const auto clamped = [&](int column) {
                    return static_cast<int>(
                        std::clamp<std::int64_t>(statement.column(column).int64().value_or(0), 0, 1 << 24));
                };
                visit(DayKey{static_cast<std::int32_t>(statement.column(0).int64().value_or(0))}, clamped(1),
                      clamped(2));
            }
        });
        return true;
    });
}

// `visitor.spanning` is not called here and may be left empty; `count` and `oneDay` must be set if
// there are rows for them. Suits scattered days, for which one range would also read all the days
// between.
bool IndexReads::visitDays(std::span<const DayKey> days, std::span<const DayKey> firstRowsOf,
                           const DayRangeVisitor& visitor) {
    return viewRead([&](SQLiteDB& db) {
        return inTransaction(
            db, "BEGIN",
            [&] {
                if (!DayCounter::isStored(db)) {
                    return false;
                }
                // The days are taken as given, so a day listed twice has its counts handed over
                // twice.
                for (const DayKey day : days) {
                    visitDayCountsOn(db, day, day, visitor);
                }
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

// The join yields a row only where the two counts are equal. With 41 recorded and 42 writes
// counted it yields none, and the same goes for a NULL count or an empty table, so a missing
// record reads as out of date.
bool IndexReads::indexMatchesData() {
    // The count of writes the triggers keep, against the count the index's record took.
    constexpr std::string_view matchesSQL =
        "SELECT COUNT(*) FROM internal_index_state s, internal_data_changes d WHERE s.changeCount = d.n";
    return viewRead([&](SQLiteDB& db) {
        return db.withStatement(matchesSQL, [](SQLiteStatement& statement) {
            // COUNT(*) gives a row even when nothing matches, so it is the value 1, not the
            // presence of a row, that means a match.
            return statement.step() && statement.column(0).int64().value_or(0) == 1;
        });
    });
}

// Treats `day` as both ends of the range: first the longer rows that began up to `reachDays` days
// earlier and last at least until `day`, then the rows of that day alone.
std::vector<EventInstance> IndexReads::instancesCovering(DayKey day, int reachDays) {
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> rows;
        const auto keep = [&rows](EventInstance&& row) { rows.push_back(std::move(row)); };
        // Both reads need the same snapshot. Otherwise an event changed from one day to several
        // between them could be missed or appear twice.
        inTransaction(
            db, "BEGIN",
            [&] {
                visitAllInstancesOn(db, spanning, {day.adding(-reachDays).value, day.value, day.value}, keep);
                visitAllInstancesOn(db, oneDay, {day.value, day.value}, keep);
            },
            [] {});
        // The longer rows arrive in no set order and stand before the one-day rows, so the joined
        // list has to be sorted as a whole.
        std::sort(rows.begin(), rows.end(), indexOrderBefore);
        return rows;
    });
}

namespace {

// The start is included and the end is not, so ranges that follow one another share no row. The
// space at the end is needed because the callers append to this text.
constexpr std::string_view startingIn = "WHERE startUTC >= ? AND startUTC < ? AND isHoliday = 0 ";

} // namespace

// Selects by the start alone: a row already under way at `from` is not included. Rows with equal
// starts have no promised order among themselves.
std::vector<EventInstance> IndexReads::instancesStartingFrom(Instant from, Instant to) {
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> out;
        visitAllInstancesOn(db, std::string(startingIn).append("ORDER BY startUTC"),
                            {millisSinceEpoch(from), millisSinceEpoch(to)},
                            [&out](EventInstance&& instance) { out.push_back(std::move(instance)); });
        return out;
    });
}

std::vector<EventInstance> IndexReads::upcomingInstances(Instant from, Instant to, Instant endingAfter,
                                                         DayKey allDayOn, int count) {
    // The condition and the limit in SQL: the start index then hands over the first rows and
    // the read stops there, although a busy calendar has thousands in the range.
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> out;
        // The five values follow the question marks of both joined texts. A row must end strictly
        // after `endingAfter`, unless it is an all-day row with `displayDay` on `allDayOn`, which
        // passes whatever its end. The count is raised to at least 0 because SQLite reads a
        // negative LIMIT as no limit; a count of -1 thus gives no rows instead of all of them.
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

std::vector<IndexReads::AlarmRow> IndexReads::alarmRows(Instant from, Instant to) {
    return alarmRowsWhere(from, to, {});
}

std::vector<IndexReads::AlarmRow> IndexReads::alarmRowsOf(Instant from, Instant to,
                                                          std::span<const std::int64_t> events) {
    // Needed because `alarmRowsWhere` takes an empty list as no restriction; without this test,
    // asking for no events would return the alarms of all of them.
    if (events.empty()) {
        return {};
    }
    return alarmRowsWhere(from, to, events);
}

// The result columns are those of `readNames`, then the event's minutes, then four of the alarm
// record; the reading below relies on that order. An event whose minutes are NULL gives -1.
std::vector<IndexReads::AlarmRow> IndexReads::alarmRowsWhere(Instant from, Instant to,
                                                             std::span<const std::int64_t> events) {
    // One statement: the rows from the partial index of the alarm rows (its condition is
    // `hasAlarm = 1`), each joined to its event's minutes (a row whose event is gone drops out)
    // and to its occurrence's state by the unique (event, occurrence) index. The joins keep the
    // index rows as the outer loop, so the calendar's events are never scanned.
    std::string sql = "SELECT " + indexColumns::readNames("ie.") +
                      ", COALESCE(c.alarmMins, -1), a.id, a.fireUTC, a.state, a.snoozeUntilUTC "
                      "FROM internal_events ie CROSS JOIN calendar c ON c.autoid = ie.eventId "
                      "LEFT JOIN alarms a ON a.eventId = ie.eventId AND a.instanceUTC = ie.startUTC "
                      "WHERE ie.startUTC >= ? AND ie.startUTC < ? AND ie.hasAlarm = 1 AND ie.isHoliday = 0 ";
    // Adds one question mark per event, "(?, ?, ?)" for three, so the ids are bound as values and
    // the text depends on their number alone.
    if (!events.empty()) {
        sql += "AND ie.eventId IN (?";
        for (std::size_t i = 1; i < events.size(); ++i) {
            sql += ", ?";
        }
        sql += ") ";
    }
    sql += "ORDER BY ie.startUTC, ie.id";
    return viewRead([&](SQLiteDB& db) {
        std::vector<AlarmRow> out;
        const std::size_t skipped = db.withStatement(sql, [&](SQLiteStatement& statement) {
            int position = 0;
            statement.bindInt64(++position, millisSinceEpoch(from));
            statement.bindInt64(++position, millisSinceEpoch(to));
            for (const std::int64_t event : events) {
                statement.bindInt64(++position, event);
            }
            // The first position after the index columns: `more` is the alarm minutes, and `more +
            // 1` to `more + 4` are the record's id, fire time, state and snooze time.
            const int more = indexColumns::readCount();
            std::size_t count = 0;
            while (statement.step()) {
                EventInstance instance = indexColumns::read(statement);
                // The same test as in `visitInstancesOn`, repeated because this statement has
                // joined columns and does not go through that function.
                if (!isSupported(instance.start) || !isSupported(instance.end)) {
                    ++count;
                    continue;
                }
                AlarmRow row{
                    .instance = std::move(instance),
                    .alarmMins = static_cast<int>(std::clamp<std::int64_t>(
                        statement.column(more).int64().value_or(-1), -1, std::numeric_limits<int>::max())),
                    .record = std::nullopt};
                // The LEFT JOIN gives NULL in all alarm columns when the occurrence has no stored
                // state, so a missing id leaves `record` empty and the row is still returned.
                if (const auto id = statement.column(more + 1).int64()) {
                    const std::int64_t state = statement.column(more + 3).int64().value_or(0);
                    const auto snooze = statement.column(more + 4).int64();
                    // The event id and start are taken from `row.instance`, since `instance` was
                    // moved from above. They equal the alarm row's own values, because the join
                    // matched on exactly these two.
                    row.record = AlarmRecord{
                        .id = *id,
                        .eventId = row.instance.eventId,
                        .fire = instantFromMillis(statement.column(more + 2).int64().value_or(0)),
                        .instanceStart = row.instance.start,
                        // Only 1 and 2 name a decision; anything else is still pending.
                        .state = state == 1 || state == 2 ? static_cast<AlarmRecord::State>(state)
                                                          : AlarmRecord::State::pending,
                        .snoozeUntil =
                            snooze ? std::optional<Instant>(instantFromMillis(*snooze)) : std::nullopt,
                    };
                }
                out.push_back(std::move(row));
            }
            return count;
        });
        if (skipped > 0) {
            coreLog::logger()->warn("Index: {} rows dated outside the years 1...9999 were skipped", skipped);
        }
        return out;
    });
}

} // namespace harbinet
