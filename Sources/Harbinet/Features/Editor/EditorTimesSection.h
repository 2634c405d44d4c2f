// The editor's time rows: "All day", "Starts", "Ends" (date-and-time pickers for a timed
// event, date pickers for an all-day one), "Duration" and "Time zone".
//
// The rows are redrawn only when the times, the zone, the display zone or the settings they
// read changed since they were last drawn; a row the user just changed is always redrawn, so a
// value the rules refused snaps back.
#pragma once

#include "Features/Editor/EditorContext.h"
#include "Features/Editor/EditorState.h"

#include <QWidget>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QFormLayout;

namespace harbinet {

class EditorTimesSection final : public QWidget {
    Q_OBJECT

public:
    EditorTimesSection(EditorContext context, EditorState& state, QWidget* parent = nullptr);

    QFormLayout* form() const { return form_; }
    // Redraws the rows when their state changed since the last call; true when it did.
    bool refresh();
    void invalidate() { shown_.reset(); }

signals:
    void edited();

private:
    struct Shown {
        bool allDay = false;
        Instant start{};
        Instant end{};
        std::string zoneValue;
        std::string displayZone;
        EditorSettings settings;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    QWidget* timePair(QDateTimeEdit*& time, QDateEdit*& date, const QString& name);
    void connectPickers();
    void changed();

    EditorContext context_;
    EditorState& state_;
    QFormLayout* form_ = nullptr;
    QCheckBox* allDay_ = nullptr;
    QDateTimeEdit* startTime_ = nullptr;
    QDateEdit* startDate_ = nullptr;
    QDateTimeEdit* endTime_ = nullptr;
    QDateEdit* endDate_ = nullptr;
    QComboBox* duration_ = nullptr;
    QComboBox* zone_ = nullptr;
    std::optional<Shown> shown_;
    bool refreshing_ = false;
};

} // namespace harbinet
