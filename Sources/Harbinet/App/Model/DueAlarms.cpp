// See DueAlarms.h.
#include "App/Model/DueAlarms.h"

#include <utility>

namespace harbinet {

void DueAlarms::set(std::vector<DueAlarm> alarms) {
    alarms_ = std::move(alarms);
    // Emitted even when the new list equals the old one.
    emit changed();
}

} // namespace harbinet
