// The reads of the instance index; see IndexReads.h.
#include "Store/IndexReads.h"

#include "Store/DayCounter.h"
#include "Store/IndexColumns.h"
#include "Store/StoredText.h"
#include "Util/CoreLog.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <utility>

namespace harbinet {

void IndexReads::visitInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                  std::initializer_list<std::int64_t> values, const InstanceReader& visit) {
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

void IndexReads::visitAllInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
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

std::vector<EventInstance> IndexReads::instances(DayKey fromDay, DayKey toDay) {
    return viewRead([&](SQLiteDB& db) {
        std::vector<EventInstance> out;
        visitAllInstancesOn(db, byDayRange, {toDay.value, fromDay.value},
                            [&out](EventInstance&& instance) { out.push_back(std::move(instance)); });
        return out;
    });
}

bool IndexReads::visitInstances(DayKey fromDay, DayKey toDay, const InstanceVisitor& visit) {
    return viewRead([&](SQLiteDB& db) {
        visitAllInstancesOn(db, byDayRange, {toDay.value, fromDay.value}, visit);
        return true;
    });
}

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
constexpr std::string_view oneDay =
    "WHERE displayDay = ? AND lastDay = ? ORDER BY isHoliday DESC, isAllDay DESC, startUTC, subject, id";
constexpr std::string_view dayCountsSQL =
    "SELECT displayDay, sourceId, multiCategory, isHoliday, isRecurring, completed, instances "
    "FROM internal_day_counts WHERE displayDay >= ? AND displayDay <= ?";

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

bool IndexReads::visitDayRange(DayKey fromDay, DayKey toDay, int reachDays,
                               std::span<const DayKey> firstRowsOf, const DayRangeVisitor& visitor) {
    return viewRead([&](SQLiteDB& db) {
        // One read transaction, so the counts and the rows come from the same rebuild.
        return inTransaction(
            db, "BEGIN",
            [&] {
                if (!DayCounter::isStored(db)) {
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

std::vector<EventInstance> IndexReads::instancesCovering(DayKey day, int reachDays) {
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
    // The condition `hasAlarm = 1` is the one of the partial index ix_ie_alarm.
    constexpr std::string_view alarmRowsIn =
        "WHERE startUTC >= ? AND startUTC < ? AND hasAlarm = 1 AND isHoliday = 0 ";
    return viewRead([&](SQLiteDB& db) {
        const std::int64_t fromMillis = millisSinceEpoch(from);
        const std::int64_t toMillis = millisSinceEpoch(to);
        std::vector<EventInstance> rows;
        visitAllInstancesOn(db, std::string(alarmRowsIn).append("ORDER BY startUTC"), {fromMillis, toMillis},
                            [&rows](EventInstance&& instance) { rows.push_back(std::move(instance)); });
        std::vector<AlarmRow> out;
        if (rows.empty()) {
            return out;
        }
        const std::string rowIds = std::string("SELECT eventId FROM internal_events ").append(alarmRowsIn);
        std::map<std::int64_t, int> minutes;
        db.withStatement(
            "SELECT autoid, COALESCE(alarmMins, -1) FROM calendar WHERE autoid IN (" + rowIds + ")",
            [&](SQLiteStatement& statement) {
                statement.bindInt64(1, fromMillis);
                statement.bindInt64(2, toMillis);
                while (statement.step()) {
                    const auto id = statement.column(0).int64();
                    const auto mins = statement.column(1).int64();
                    if (id && mins) {
                        minutes[*id] = static_cast<int>(
                            std::clamp<std::int64_t>(*mins, -1, std::numeric_limits<int>::max()));
                    }
                }
            });
        // The states of these rows' occurrences, each found by the unique (event, occurrence) index.
        std::map<std::pair<std::int64_t, std::int64_t>, AlarmRecord> states;
        db.withStatement(
            std::string("SELECT a.id, a.eventId, a.instanceUTC, a.fireUTC, a.state, a.snoozeUntilUTC "
                        "FROM internal_events JOIN alarms a ON a.eventId = internal_events.eventId AND "
                        "a.instanceUTC = internal_events.startUTC ")
                .append(alarmRowsIn),
            [&](SQLiteStatement& statement) {
                statement.bindInt64(1, fromMillis);
                statement.bindInt64(2, toMillis);
                while (statement.step()) {
                    const auto eventId = statement.column(1).int64();
                    const auto instance = statement.column(2).int64();
                    if (!eventId || !instance) {
                        continue;
                    }
                    const std::int64_t state = statement.column(4).int64().value_or(0);
                    const auto snooze = statement.column(5).int64();
                    states[{*eventId, *instance}] = AlarmRecord{
                        .id = statement.column(0).int64().value_or(0),
                        .eventId = *eventId,
                        .fire = instantFromMillis(statement.column(3).int64().value_or(0)),
                        .instanceStart = instantFromMillis(*instance),
                        // Only 1 and 2 name a decision; anything else is still pending.
                        .state = state == 1 || state == 2 ? static_cast<AlarmRecord::State>(state)
                                                          : AlarmRecord::State::pending,
                        .snoozeUntil =
                            snooze ? std::optional<Instant>(instantFromMillis(*snooze)) : std::nullopt,
                    };
                }
            });
        out.reserve(rows.size());
        for (EventInstance& row : rows) {
            const auto mins = minutes.find(row.eventId);
            if (mins == minutes.end()) {
                continue;
            }
            AlarmRow alarm{.instance = std::move(row), .alarmMins = mins->second, .record = std::nullopt};
            if (const auto found =
                    states.find({alarm.instance.eventId, millisSinceEpoch(alarm.instance.start)});
                found != states.end()) {
                alarm.record = found->second;
            }
            out.push_back(std::move(alarm));
        }
        return out;
    });
}

} // namespace harbinet
