// The Alarms tab: the alarm sound, the snooze length, whether the alarm window floats and
// opens by itself, and a button to the desktop's notification settings (shown only where the
// desktop has a settings program for them).
//
// A change of the sound setting, from here or anywhere, reschedules the pending alarm
// notifications, so each carries the sound or not; the other two take effect the next time
// they are read.
#pragma once

#include "Features/Settings/SettingsContext.h"

#include <QWidget>

namespace harbinet {

class AlarmSettings final : public QWidget {
    Q_OBJECT

public:
    explicit AlarmSettings(const SettingsContext& context, QWidget* parent = nullptr);

private:
    SettingsContext context_;
};

} // namespace harbinet
