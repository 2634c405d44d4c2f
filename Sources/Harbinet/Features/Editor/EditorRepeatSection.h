// The editor's repeat rows: the repeat kind, the custom rule text with its warning, the
// interval, the weekday toggles of a weekly repeat, and how the repeat ends (never, on a date,
// after a number of times).
//
// Redrawn only when the repeat state, the first weekday or the display zone (which the end
// date is read in) changed since they were last drawn, or after the user changed a row.
#pragma once

#include "Features/Editor/EditorContext.h"
#include "Features/Editor/EditorState.h"

#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QRadioButton;
class QToolButton;

namespace harbinet {

class EditorRepeatSection final : public QWidget {
    Q_OBJECT

public:
    EditorRepeatSection(EditorContext context, EditorState& state, QWidget* parent = nullptr);

    QFormLayout* form() const { return form_; }
    bool refresh();
    void invalidate() { shown_.reset(); }

signals:
    void edited();

private:
    struct Shown {
        RepeatKind kind = RepeatKind::none;
        std::string customRule;
        int interval = 1;
        std::set<int> weekdays;
        EditorState::EndMode endMode = EditorState::EndMode::never;
        Instant until{};
        int count = 0;
        int firstWeekday = 0;
        int localeFirstWeekday = 1;
        std::string displayZone;
        std::string repeatDay; // "on the third Friday": follows the start as well
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void buildKindRows();
    void buildWeekdayRow();
    void buildEndRows();
    void changed();
    void drawWeekdays(const Shown& now);

    EditorContext context_;
    EditorState& state_;
    QFormLayout* form_ = nullptr;
    QComboBox* repeat_ = nullptr;
    QLineEdit* customRule_ = nullptr;
    QLabel* ruleInvalid_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QWidget* weekdayRow_ = nullptr;
    std::vector<QToolButton*> weekdayButtons_;
    QWidget* endRow_ = nullptr;
    std::vector<QRadioButton*> endButtons_;
    QDateEdit* until_ = nullptr;
    QSpinBox* count_ = nullptr;
    std::optional<Shown> shown_;
    bool refreshing_ = false;
};

} // namespace harbinet
