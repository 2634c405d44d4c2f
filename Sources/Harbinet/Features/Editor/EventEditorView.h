// The content of an event editor window ("editor:<id>"): the form over an `EditorState`, the
// button row (Delete, Duplicate, Cancel, Save) and the questions before a change.
//
// Every control writes the state at once and the form is redrawn from the state after each
// change, so the rules live in EditorState and the widgets only bind. Nothing is stored until
// Save: the change goes through the application model, and the window closes only when the
// model reports that the change happened; a refused or failed change keeps the window and the
// user's draft open with the model's message.
//
// The view never deletes its own window: it closes it through the window manager, which drops
// the key and deletes the window later.
#pragma once

#include "Features/Editor/EditorState.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace harbinet {

class AppModel;
class CategoryPicker;
class EditorPrompts;
class EmojiPicker;
class Preferences;
class WindowManager;
struct WindowContent;

// What an editor is built with; all outlive the editor.
struct EditorContext {
    AppModel& model;
    Preferences& prefs;
    WindowManager& windows;
    EditorPrompts& prompts;
};

class EventEditorView final : public QWidget {
    Q_OBJECT

public:
    EventEditorView(EditorContext context, const CalendarEvent& event, std::optional<Instant> instanceStart,
                    QString windowKey, QWidget* parent = nullptr);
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
    // Opens a map search for the location in the browser.
    void openMaps();

    // The message of the last refused or failed change; empty after none.
    QString errorMessage() const;
    // Redraws every row from the state (after a change made to `state()` directly).
    void refresh();

private:
    void build();
    void doSave(EditScope scope);
    void doDelete(EditScope scope);
    void closeWindow();
    void showError(const std::string& message);
    EditorSettings settings() const;
    void showEmojiPicker();
    void refreshConflicts();
    void refreshRepeat();
    void refreshTimes();
    void refreshDetails();

    EditorContext context_;
    EditorState state_;
    QString windowKey_;

    QWidget* page_ = nullptr;
    QWidget* warningRow_ = nullptr;
    QLabel* warningText_ = nullptr;

    QFormLayout* mainForm_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QToolButton* emojiButton_ = nullptr;
    EmojiPicker* emojiPicker_ = nullptr;
    QComboBox* activity_ = nullptr;
    QCheckBox* allDay_ = nullptr;
    QDateTimeEdit* startTime_ = nullptr;
    QDateEdit* startDate_ = nullptr;
    QDateTimeEdit* endTime_ = nullptr;
    QDateEdit* endDate_ = nullptr;
    QComboBox* duration_ = nullptr;
    QComboBox* zone_ = nullptr;

    QFormLayout* repeatForm_ = nullptr;
    QComboBox* alarm_ = nullptr;
    QSpinBox* customAlarm_ = nullptr;
    QComboBox* repeat_ = nullptr;
    QLineEdit* customRule_ = nullptr;
    QLabel* ruleInvalid_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QWidget* weekdayRow_ = nullptr;
    std::vector<QToolButton*> weekdayButtons_;
    QWidget* endRow_ = nullptr;
    std::vector<QToolButton*> endButtons_;
    QDateEdit* until_ = nullptr;
    QSpinBox* count_ = nullptr;

    QLineEdit* location_ = nullptr;
    QToolButton* mapsButton_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;

    QFormLayout* detailsForm_ = nullptr;
    CategoryPicker* categories_ = nullptr;
    QCheckBox* private_ = nullptr;
    QCheckBox* completed_ = nullptr;
    QComboBox* showAs_ = nullptr;
    QComboBox* calendar_ = nullptr;

    QLabel* error_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;

    bool refreshing_ = false;
};

// Registers the editor as the content of the window manager's "editor:" windows, answers the
// panel's Ctrl+N with a new event's editor, and lets chips open their stored event. `prompts`
// none: message boxes.
void registerEditorWindow(WindowManager& windows, AppModel& model, Preferences& prefs,
                          std::shared_ptr<EditorPrompts> prompts = nullptr);

} // namespace harbinet
