// The alarms due now, as the alarm scheduler publishes them and the alarm views list them.
//
// Threads: the GUI thread. Errors: none; a plain list with a change signal.
#pragma once

#include "App/Model/DueAlarm.h"

#include <QObject>
#include <vector>

namespace harbinet {

class DueAlarms final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<DueAlarm>& list() const { return alarms_; }
    // Replaces the list and emits `changed`.
    void set(std::vector<DueAlarm> alarms);

signals:
    void changed();

private:
    std::vector<DueAlarm> alarms_;
};

} // namespace harbinet
