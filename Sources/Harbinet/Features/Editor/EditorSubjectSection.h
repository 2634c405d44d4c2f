// The editor's first rows: the subject with its emoji button, and the activity.
//
// Typing changes only the subject; the activity list is rebuilt only when the activity types,
// the chosen activity or the form's setting changed since it was last drawn.
#pragma once

#include "Features/Editor/EditorContext.h"
#include "Features/Editor/EditorState.h"

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QToolButton;

namespace harbinet {

class EmojiPicker;

class EditorSubjectSection final : public QWidget {
    Q_OBJECT

public:
    EditorSubjectSection(EditorContext context, EditorState& state, QWidget* parent = nullptr);

    QFormLayout* form() const { return form_; }
    // Redraws what changed in the state since the last call; true when anything was redrawn.
    bool refresh();
    // Makes the next refresh redraw every row.
    void invalidate() { shownActivity_.reset(); }
    // Puts the keyboard in the subject, so a new event can be typed at once.
    void focusSubject();

signals:
    // The user changed the state through one of the rows.
    void edited();

private:
    struct ShownActivity {
        std::vector<std::string> types;
        std::string activityType;
        bool rowShown = false;
        friend bool operator==(const ShownActivity&, const ShownActivity&) = default;
    };

    void showEmojiPicker();

    EditorContext context_;
    EditorState& state_;
    QFormLayout* form_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QToolButton* emojiButton_ = nullptr;
    EmojiPicker* emojiPicker_ = nullptr;
    QComboBox* activity_ = nullptr;
    std::optional<ShownActivity> shownActivity_;
};

} // namespace harbinet
