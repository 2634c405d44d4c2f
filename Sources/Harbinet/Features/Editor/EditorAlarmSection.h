// The editor's alarm rows: the alarm list (the timed or the all-day choices, times of day in
// the 12- or 24-hour form of "Use24Hour") and, shown for "Custom", the minutes before a timed
// event or the time of day of an all-day one.
//
// Redrawn only when the event's kind, the choice, the custom minutes or the hour form changed
// since they were last drawn, or after the user changed a row.
#pragma once

#include "Features/Editor/EditorState.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QFormLayout;
class QSpinBox;
class QTimeEdit;

namespace harbinet {

class Preferences;

class EditorAlarmSection final : public QWidget {
    Q_OBJECT

public:
    EditorAlarmSection(EditorState& state, const Preferences& prefs, QWidget* parent = nullptr);

    QFormLayout* form() const { return form_; }
    bool refresh();
    void invalidate() { shown_.reset(); }

signals:
    void edited();

private:
    struct Shown {
        bool allDay = false;
        int choice = -1;
        int customMinutes = 0;
        bool use24Hour = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    EditorState& state_;
    const Preferences& prefs_;
    QFormLayout* form_ = nullptr;
    QComboBox* alarm_ = nullptr;
    QSpinBox* customAlarm_ = nullptr;     // minutes before a timed event
    QTimeEdit* customTimeOfDay_ = nullptr; // the time of day of an all-day event's alarm
    std::optional<Shown> shown_;
    bool refreshing_ = false;
};

} // namespace harbinet
