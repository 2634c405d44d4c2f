// The editor's alarm rows: the alarm list (the timed or the all-day choices) and the custom
// number of minutes, shown for "Custom".
//
// Redrawn only when the event's kind, the choice or the custom minutes changed since they were
// last drawn, or after the user changed a row.
#pragma once

#include "Features/Editor/EditorState.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QFormLayout;
class QSpinBox;

namespace harbinet {

class EditorAlarmSection final : public QWidget {
    Q_OBJECT

public:
    explicit EditorAlarmSection(EditorState& state, QWidget* parent = nullptr);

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
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    EditorState& state_;
    QFormLayout* form_ = nullptr;
    QComboBox* alarm_ = nullptr;
    QSpinBox* customAlarm_ = nullptr;
    std::optional<Shown> shown_;
    bool refreshing_ = false;
};

} // namespace harbinet
