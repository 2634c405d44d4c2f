// The editor's location row (with its map button) and the notes.
//
// Both fields write the state as the user types; they are set from the state only when it
// holds a different text (an edit made to the state directly), so typing never moves the
// cursor.
#pragma once

#include "Features/Editor/EditorState.h"

#include <QWidget>

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace harbinet {

class EditorNotesSection final : public QWidget {
    Q_OBJECT

public:
    explicit EditorNotesSection(EditorState& state, QWidget* parent = nullptr);

    QFormLayout* form() const { return form_; }
    bool refresh();

signals:
    void edited();
    // The map button was clicked.
    void mapsRequested();

private:
    EditorState& state_;
    QFormLayout* form_ = nullptr;
    QLineEdit* location_ = nullptr;
    QToolButton* mapsButton_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    bool refreshing_ = false;
};

} // namespace harbinet
