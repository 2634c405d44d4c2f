// The orange line above the editor's form naming the events the draft overlaps ("Overlaps
// “X” and 2 more"), hidden when there are none.
//
// The text is one line that shortens with an ellipsis, so a long subject never widens the
// form. It is worked out again only when the draft's times or the model's instances changed.
#pragma once

#include "Features/Editor/EditorState.h"

#include <QWidget>
#include <cstdint>
#include <optional>

namespace harbinet {

class ModelServices;
class ShownMonth;
class ElidedLabel;

class EditorOverlapWarning final : public QWidget {
    Q_OBJECT

public:
    EditorOverlapWarning(ModelServices& model, ShownMonth& month, const EditorState& state,
                         QWidget* parent = nullptr);

    // True when the warning appeared or disappeared.
    bool refresh();
    QString text() const;

private:
    struct Shown {
        Instant start{};
        Instant end{};
        bool allDay = false;
        std::int64_t revision = 0;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    ModelServices& model_;
    ShownMonth& month_;
    const EditorState& state_;
    ElidedLabel* text_ = nullptr;
    std::optional<Shown> shown_;
};

} // namespace harbinet
