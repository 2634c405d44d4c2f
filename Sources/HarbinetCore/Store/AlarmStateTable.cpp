// The store's alarm states; see AlarmStateTable.h.
#include "Store/AlarmStateTable.h"

#include "Store/StoredText.h"

#include <string_view>

namespace harbinet {

using storedText::instantColumn;
using storedText::intColumn;

std::optional<AlarmRecord> AlarmStateTable::alarmState(std::int64_t eventId, Instant instance) {
    return readLocked([&]() -> std::optional<AlarmRecord> {
        const auto rows = db_->query("SELECT * FROM alarms WHERE eventId = ? AND instanceUTC = ?",
                                     {eventId, millisSinceEpoch(instance)});
        if (rows.empty()) {
            return std::nullopt;
        }
        const auto& row = rows.front();
        const auto state = intColumn(row, "state").value_or(0);
        return AlarmRecord{
            .id = intColumn(row, "id").value_or(0),
            .eventId = eventId,
            .fire = instantColumn(row, "fireUTC").value_or(instantFromMillis(0)),
            .instanceStart = instance,
            // Only 1 and 2 name a decision; anything else is still pending.
            .state = state == 1 || state == 2 ? static_cast<AlarmRecord::State>(state)
                                              : AlarmRecord::State::pending,
            .snoozeUntil = instantColumn(row, "snoozeUntilUTC"),
        };
    });
}

namespace {

constexpr std::string_view upsertAlarmSQL =
    "INSERT INTO alarms (eventId, instanceUTC, fireUTC, state, snoozeUntilUTC) VALUES (?, ?, ?, ?, ?)\n"
    "ON CONFLICT(eventId, instanceUTC) DO UPDATE SET fireUTC = excluded.fireUTC, state = excluded.state, "
    "snoozeUntilUTC = excluded.snoozeUntilUTC";

std::vector<SQLValue> alarmBinds(const AlarmRecord& record) {
    const std::optional<std::int64_t> snooze =
        record.snoozeUntil ? std::optional<std::int64_t>(millisSinceEpoch(*record.snoozeUntil))
                           : std::nullopt;
    return {record.eventId, millisSinceEpoch(record.instanceStart), millisSinceEpoch(record.fire),
            AlarmRecord::rawValue(record.state), snooze};
}

} // namespace

void AlarmStateTable::setAlarmState(std::int64_t eventId, Instant instance, Instant fire,
                                    AlarmRecord::State state, std::optional<Instant> snoozeUntil) {
    const AlarmRecord record{.eventId = eventId,
                             .fire = fire,
                             .instanceStart = instance,
                             .state = state,
                             .snoozeUntil = snoozeUntil};
    locked([&] { db_->run(upsertAlarmSQL, alarmBinds(record)); });
}

void AlarmStateTable::setAlarmStates(const std::vector<AlarmRecord>& records) {
    if (records.empty()) {
        return;
    }
    locked([&] {
        withTransaction([&] {
            SQLiteStatement statement = db_->prepare(upsertAlarmSQL);
            for (const AlarmRecord& record : records) {
                statement.reset();
                statement.bindAll(alarmBinds(record));
                statement.step();
            }
        });
    });
}

} // namespace harbinet
