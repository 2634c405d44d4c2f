// The store's alarm states (table `alarms`): the state of the alarm of each occurrence (pending,
// snoozed until a time, or dismissed), one row per event and occurrence start.
//
// Errors as for every part of the store: a read gives none, writes throw.
#pragma once

#include "Records/AlarmRecord.h"
#include "Store/StoreCore.h"
#include "Util/Instant.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace harbinet {

class AlarmStateTable : protected virtual StoreCore {
public:
    std::optional<AlarmRecord> alarmState(std::int64_t eventId, Instant instance);
    // One row per (event, occurrence start); an existing row keeps its id.
    void setAlarmState(std::int64_t eventId, Instant instance, Instant fire, AlarmRecord::State state,
                       std::optional<Instant> snoozeUntil);
    // Writes each record's state as `setAlarmState` does (the records' ids are ignored), all in
    // one transaction: answering hundreds of alarms at once costs one commit, and on any
    // failure none of them is written.
    void setAlarmStates(const std::vector<AlarmRecord>& records);

protected:
    AlarmStateTable() = default;
    ~AlarmStateTable() = default;
};

} // namespace harbinet
