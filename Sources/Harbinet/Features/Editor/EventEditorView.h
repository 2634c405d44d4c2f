// The content of an event editor window ("editor:<id>"): the overlap warning, the form's
// sections over an `EditorState` (subject, times, alarm, repeat, notes, details), the button
// row (Delete, Duplicate, Cancel, Save) and the questions before a change.
//
// Every control writes the state at once, and after each change every section redraws what of
// its own state changed, so the rules live in EditorState and the widgets only bind. Nothing
// is stored until Save: the change goes through the application model, and the window closes
// only when the model reports that the change happened; a refused or failed change keeps the
// window and the user's draft open with the model's message.
//
// The view never deletes its own window: it closes it through the window manager, which drops
// the key and deletes the window later.
#pragma once

#include "Features/Editor/EditorContext.h"
#include "Features/Editor/EditorState.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace harbinet {

class EditorAlarmSection;
class EditorDetailsSection;
class EditorNotesSection;
class EditorOverlapWarning;
class EditorRepeatSection;
class EditorSubjectSection;
class EditorTimesSection;

class EventEditorView final : public QWidget {
    Q_OBJECT

public:
    // `returnTo`: the day window to open again when the editor closes (it was opened from there).
    EventEditorView(EditorContext context, const CalendarEvent& event, std::optional<Instant> instanceStart,
                    QString windowKey, std::optional<DayKey> returnTo = std::nullopt,
                    QWidget* parent = nullptr);
    ~EventEditorView() override;

    EventEditorView(const EventEditorView&) = delete;
    EventEditorView& operator=(const EventEditorView&) = delete;

    const EditorState& state() const { return state_; }
    EditorState& state() { return state_; }
    const QString& windowKey() const { return windowKey_; }

    // The button row's actions.
    void trySave();
    void requestDelete();
    void duplicate();
    void cancel();
    // Esc: closes like Cancel, but asks first when there are unsaved changes.
    void escape();
    // Opens a map search for the location in the browser.
    void openMaps();

    // The message of the last refused or failed change; empty after none.
    QString errorMessage() const;
    // Redraws every row from the state (after a change made to `state()` directly).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm(QVBoxLayout* outer);
    void buildButtons(QVBoxLayout* outer);
    void addShortcuts();
    // Lets every section redraw what of its state changed.
    void refreshChanged();
    void keepNaturalHeight();
    void doSave(EditScope scope);
    void doDelete(EditScope scope);
    // Closes the window; back to the day window the editor came from unless `toDay` is false.
    void closeWindow(bool toDay = true);
    void showError(const std::string& message);

    EditorContext context_;
    EditorState state_;
    QString windowKey_;
    std::optional<DayKey> returnTo_;

    QWidget* page_ = nullptr;
    EditorOverlapWarning* warning_ = nullptr;
    EditorSubjectSection* subject_ = nullptr;
    EditorTimesSection* times_ = nullptr;
    EditorAlarmSection* alarm_ = nullptr;
    EditorRepeatSection* repeat_ = nullptr;
    EditorNotesSection* notes_ = nullptr;
    EditorDetailsSection* details_ = nullptr;

    QLabel* error_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    bool shownOnce_ = false;
};

} // namespace harbinet
