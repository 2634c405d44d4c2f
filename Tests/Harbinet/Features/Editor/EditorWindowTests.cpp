// Guards the editor window on the real application model: a new event saved with an empty
// subject shows as "New Event" on its day, one occurrence of a series changed alone, a refused
// save that keeps the window and the draft, a save on a full disk said in words with every typed
// text kept, the delete confirmation of a series opened without an occurrence, duplicate, cancel
// and the emoji grid.
#include "App/Model/AppModel.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/UserAlerts.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PanelLogic.h"
#include "App/Shell/SecondaryWindow.h"
#include "App/Shell/WindowManager.h"
#include "Features/Editor/EditorPrompts.h"
#include "Features/Editor/EditorWidgets.h"
#include "Features/Editor/EditorWindows.h"
#include "Features/Editor/EventEditorView.h"
#include "QtSupport/WidgetInput.h"
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/FullDisk.h"
#include "Support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace harbinet::test {
namespace {

using test::waitFor;

using std::chrono::hours;

// Every database connection of these tests goes through it, so a test can fill the disk.
FullDisk fullDisk;

// Keeps the first argument of each alert in call order and drops the rest, so a test can compare
// the whole list and notice an extra message as well as a missing one.
class RecordingAlerts final : public UserAlerts {
public:
    void show(const std::string& message, const std::string&) override { shown.push_back(message); }
    void inform(const std::string& message, const std::string&) override { shown.push_back(message); }
    // Returns at once with false, so a question put by the model never blocks a test and counts as
    // declined.
    bool ask(const std::string& message, const std::string&, const std::string&,
             const std::string&) override {
        shown.push_back(message);
        return false;
    }
    std::vector<std::string> shown;
};

// Answers the editor's questions from fields that a test sets beforehand, and records what was
// asked. The answer must be in place before the click, because the button handler asks and acts
// before click() returns.
class ScriptedPrompts final : public EditorPrompts {
public:
    std::optional<EditScope> askScope(QWidget*, ScopeQuestion question) override {
        asked.push_back(question);
        return scopeAnswer;
    }
    bool confirmDelete(QWidget*, const QString& title) override {
        confirmTitles.push_back(title);
        return confirmAnswer;
    }
    bool confirmDiscard(QWidget*) override {
        ++discardAsked;
        return discardAnswer;
    }
    // Empty stands for a question closed without a choice. It is the default, so a test that sets
    // nothing here gets a save or delete that stops at the scope question.
    std::optional<EditScope> scopeAnswer;
    bool confirmAnswer = true;
    bool discardAnswer = true;
    int discardAsked = 0;
    std::vector<ScopeQuestion> asked;
    QStringList confirmTitles;
};

// Sends one key press per UTF-16 unit with key code 0, so the widget works from the event's text
// alone. Going through key events makes a line edit report the change as user input, which
// setText() does not. sendEvent() delivers directly, so the draft can be checked on the next line.
// A character outside the basic plane would arrive as two halves; the texts typed here have none.
void type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
    }
}

// Runs the window manager and editors on a real AppModel with its database in a temporary folder,
// a clock held at now and Berlin as the zone. Tests open windows through the manager, click real
// widgets, then read the store directly or the shown month after rebuild().
struct EditorFixture : ::testing::Test {
    // prefs takes its file path from dir, which works only because dir is declared before it.
    EditorFixture() : prefs(QString::fromStdString(dir.file("prefs.ini"))) {
        AppModel::Options options;
        options.databasePath = dir.path() / "harbinet.db";
        options.fallbackFolder = dir.path();
        // The clock reads the member on each call through this, so the fixture has to outlive the
        // model; the destructor resets app while now still exists.
        options.clock = [this] { return now; };
        options.zone = Calendar::named("Europe/Berlin");
        // The model gets a plain pointer and does not own prefs. Declaring prefs before app keeps
        // it alive until the model is gone.
        options.preferences = &prefs;
        options.secrets = std::make_shared<MemorySecretStore>();
        options.alerts = alerts;
        // The fixture never creates this folder, so there are no holiday files in it that could
        // add entries to the days the tests compare.
        options.holidayFolder = dir.path() / "no-holidays";
        app = std::make_unique<AppModel>(std::move(options));
        app->shownMonth().setMonth(now);
        app->sources().reload();
        windows = std::make_unique<WindowManager>(prefs);
        // The manager has a clock of its own. It must give the same now as the fixture, since
        // tests look up the window of an unsaved event with editorKey(CalendarEvent{}, now).
        windows->setClock([this] { return now; });
        registerEditorWindow(*windows, *app, prefs, prompts);
    }
    // Tears down in the order windows, pending widget deletions, model, because editors refer to
    // the model. The rebuild scheduler is drained before the windows go and again before the model
    // goes, so no rebuild is still running when app is destroyed.
    ~EditorFixture() override {
        app->services().rebuildScheduler().waitIdle();
        windows.reset();
        // No event loop runs here, so widgets waiting on deleteLater() are deleted by hand while
        // the model they use still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app->services().rebuildScheduler().waitIdle();
        app.reset();
    }

    // Reads the revision before scheduling, so a rebuild that finishes quickly still counts as
    // newer. Returns false if the revision did not rise in time. Tests call this after changing
    // the store and before reading days from the shown month, which reflects the last rebuild and
    // not the store itself.
    bool rebuild() {
        const std::int64_t revision = app->services().revision();
        app->services().scheduleRebuild(true);
        return waitFor([&] { return app->services().revision() > revision; });
    }

    // Gives null when no window has this key, when it is not a SecondaryWindow, or when its
    // content is something else, so one ASSERT_TRUE on the result covers all three.
    EventEditorView* view(const QString& key) const {
        auto* window = qobject_cast<SecondaryWindow*>(windows->window(key));
        return window ? qobject_cast<EventEditorView*>(window->content()) : nullptr;
    }

    // Searches the whole widget tree by object name, so the strings used in these tests are tied
    // to the names the editor gives its widgets. Hidden widgets are found too, which is why
    // visibility is checked separately.
    template <typename W> static W* child(EventEditorView* editor, const char* name) {
        W* found = editor->findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Keeps the order of the shown month and drops nothing, so comparing with a one-element list
    // also proves that no second event sits on that day.
    std::vector<std::string> subjectsOn(DayKey day) const {
        std::vector<std::string> subjects;
        for (const EventInstance& instance : app->shownMonth().instancesOn(day)) {
            subjects.push_back(instance.subject);
        }
        return subjects;
    }

    // Stores a daily one-hour event with no end, starting Monday 18 March 2024 at 10:00 in Berlin,
    // which is 09:00 UTC. Tests reach later occurrences by adding hours: 24 gives 19 March and 48
    // gives 20 March, both at 10:00, because Berlin changes its clocks only on 31 March.
    CalendarEvent storeSeries(const std::string& sourceId = "local") {
        const Calendar berlin = *Calendar::named("Europe/Berlin");
        const Instant start = berlin.compose({2024, 3, 18, 10, 0, 0, 0});
        CalendarEvent series("Standup", start, start + hours{1}, false);
        series.rrule = "FREQ=DAILY";
        series.eventTZ = "Europe/Berlin";
        series.sourceId = sourceId;
        // The caller needs the returned event, not the local one: the tests build window keys from
        // its autoid.
        return app->services().store().save(series);
    }

    // Declared first so that it is destroyed last, after the preferences and the database that
    // live in the folder.
    TempDir dir;
    // 12:00 UTC, which is 13:00 in Berlin, on the day of the third occurrence of storeSeries().
    Instant now = DayKey::from(2024, 3, 20).noonUTC();
    Preferences prefs;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    // Shared with the registered editor windows, so a test can change the answers while an editor
    // is already open.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::unique_ptr<AppModel> app;
    std::unique_ptr<WindowManager> windows;
};

TEST_F(EditorFixture, NewEventWithEmptySubjectIsSavedAsNewEvent) {
    // Ctrl+N on the panel.
    emit windows->panelCommand(panelLogic::Command::NewEvent);
    // An event that was never stored has no autoid, so its key is made from an empty event and the
    // fixed time.
    const QString key = WindowManager::editorKey(CalendarEvent{}, now);
    EventEditorView* editor = view(key);
    ASSERT_TRUE(editor);
    // isVisibleTo() tells whether the button would show if the editor were shown, so the check
    // does not depend on the window being on screen.
    EXPECT_FALSE(child<QPushButton>(editor, "deleteButton")->isVisibleTo(editor));
    EXPECT_FALSE(child<QPushButton>(editor, "duplicateButton")->isVisibleTo(editor));
    EXPECT_TRUE(child<QComboBox>(editor, "calendar")->isEnabled());
    EXPECT_EQ(child<QComboBox>(editor, "calendar")->currentText(), "On This Computer");

    // The save and the closing of the window are finished when click() returns. From here on the
    // editor pointer must not be used.
    child<QPushButton>(editor, "saveButton")->click();
    EXPECT_TRUE(prompts->asked.empty());
    EXPECT_FALSE(windows->window(key));
    ASSERT_TRUE(rebuild());
    EXPECT_EQ(subjectsOn(DayKey::from(2024, 3, 20)), std::vector<std::string>{"New Event"});
}

// Saving one changed occurrence has two effects in the store: the series gains an exception date
// for that day, and a separate event without a rule holds the change.
TEST_F(EditorFixture, OneOccurrenceOfASeriesChangedAlone) {
    const CalendarEvent series = storeSeries();
    ASSERT_TRUE(rebuild());
    const auto day = app->shownMonth().instancesOn(DayKey::from(2024, 3, 20));
    ASSERT_EQ(day.size(), 1u);
    windows->showEditor(day.front()); // as a chip opens it
    // The key holds the autoid of the series, so an occurrence opens under the same key as its
    // series.
    const QString key = QStringLiteral("editor:%1").arg(*series.autoid);
    EventEditorView* editor = view(key);
    ASSERT_TRUE(editor);
    // The draft starts on 20 March, the chosen occurrence, and not on 18 March where the stored
    // series begins.
    EXPECT_EQ(editor->state().draft.start, day.front().start);
    EXPECT_FALSE(child<QComboBox>(editor, "calendar")->isEnabled());

    QLineEdit* subject = child<QLineEdit>(editor, "subject");
    // Puts the cursor at the end so that the typed text is appended and not inserted somewhere in
    // "Standup".
    subject->setCursorPosition(subject->text().size());
    type(subject, QStringLiteral(" moved"));
    EXPECT_EQ(editor->state().draft.subject, "Standup moved");

    prompts->scopeAnswer = EditScope::thisEvent;
    child<QPushButton>(editor, "saveButton")->click();
    ASSERT_EQ(prompts->asked.size(), 1u);
    EXPECT_EQ(prompts->asked[0], EditorPrompts::ScopeQuestion::save);
    EXPECT_FALSE(windows->window(key));

    const auto stored = app->services().store().event(*series.autoid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rrule, "FREQ=DAILY");
    // The date alone, without a time, takes the occurrence of 20 March out of the series; the rule
    // itself stays as it was.
    EXPECT_EQ(stored->exceptionDates, std::vector<std::string>{"20240320"});
    const auto detached = app->services().store().exceptions(*series.autoid);
    ASSERT_EQ(detached.size(), 1u);
    EXPECT_EQ(detached[0].subject, "Standup moved");
    // An empty rule keeps the detached event from repeating. With the old rule it would show a
    // second event on each following day.
    EXPECT_EQ(detached[0].rrule, "");
    ASSERT_TRUE(rebuild());
    // Only the detached event may remain on the 20th, while the 21st still comes from the rule.
    // Both sides of the split are needed to show a single subject per day.
    EXPECT_EQ(subjectsOn(DayKey::from(2024, 3, 20)), std::vector<std::string>{"Standup moved"});
    EXPECT_EQ(subjectsOn(DayKey::from(2024, 3, 21)), std::vector<std::string>{"Standup"});
}

TEST_F(EditorFixture, RefusedSaveKeepsTheWindowAndTheDraft) {
    // The source is written straight to the store, so the model has to reload its sources before
    // it knows about it.
    app->services().store().saveSource(Source("o1", SourceKind::outlookMac, std::nullopt, "", true, 15));
    app->sources().reload();
    const CalendarEvent series = storeSeries("o1");
    // 48 hours after the first start is the occurrence of 20 March at 10:00.
    const Instant occurrence = series.start + hours{48};
    windows->showEditor(series, occurrence);
    const QString key = QStringLiteral("editor:%1").arg(*series.autoid);
    EventEditorView* editor = view(key);
    ASSERT_TRUE(editor);
    // No cursor move comes first, so the "Standup!" expected below also holds the editor to
    // opening a stored subject with the cursor at its end.
    type(child<QLineEdit>(editor, "subject"), QStringLiteral("!"));

    prompts->scopeAnswer = EditScope::thisEvent;
    child<QPushButton>(editor, "saveButton")->click();
    // Compares pointers: the same window must still be there, not a new one opened under the same
    // key.
    EXPECT_EQ(windows->window(key), editor->window());
    EXPECT_EQ(editor->errorMessage(), "Change this occurrence in Outlook");
    EXPECT_EQ(editor->state().draft.subject, "Standup!");
    // The refusal is reported twice, in the editor's own error line and as exactly one alert.
    EXPECT_EQ(alerts->shown, std::vector<std::string>{"Change this occurrence in Outlook"});
    EXPECT_EQ(app->services().store().event(*series.autoid)->subject, "Standup");
    EXPECT_TRUE(app->services().store().exceptions(*series.autoid).empty());

    // The whole series can still be changed from the same window.
    prompts->scopeAnswer = EditScope::allEvents;
    // The refusal must leave the editor usable: the draft still holds the typed "!", and a new
    // scope answer is enough for the second click to store it.
    child<QPushButton>(editor, "saveButton")->click();
    EXPECT_FALSE(windows->window(key));
    EXPECT_EQ(app->services().store().event(*series.autoid)->subject, "Standup!");
}

// A save on a full disk is refused in words (never SQLite's), the window stays with the subject
// and notes as typed, and the same window saves them once there is room.
TEST_F(EditorFixture, ASaveOnAFullDiskSaysSoAndKeepsTheText) {
    emit windows->panelCommand(panelLogic::Command::NewEvent);
    const QString key = WindowManager::editorKey(CalendarEvent{}, now);
    EventEditorView* editor = view(key);
    ASSERT_TRUE(editor);
    type(child<QLineEdit>(editor, "subject"), QStringLiteral("Dentist"));
    child<QPlainTextEdit>(editor, "notes")->setPlainText(QStringLiteral("Bring the X-rays\nand the card"));

    // The disk is full only for the length of the click, so the reads from the store further down
    // work normally.
    fullDisk.fill();
    child<QPushButton>(editor, "saveButton")->click();
    // Room is made before the first check. fullDisk is shared by the whole file, and a check that
    // ended the test early would otherwise leave it full for the tests that follow.
    fullDisk.makeRoom();
    EXPECT_EQ(windows->window(key), editor->window());
    EXPECT_EQ(editor->errorMessage(), "The disk is full. Free some space, then try again.");
    // The alert carries only the short sentence; the reason and the advice are in the window's
    // error line.
    EXPECT_EQ(alerts->shown, std::vector<std::string>{"Couldn't save the event"});
    EXPECT_EQ(child<QLineEdit>(editor, "subject")->text(), "Dentist");
    EXPECT_EQ(child<QPlainTextEdit>(editor, "notes")->toPlainText(), "Bring the X-rays\nand the card");
    // The failed save must leave no partial event behind.
    EXPECT_TRUE(app->services().store().events("local").empty());

    child<QPushButton>(editor, "saveButton")->click();
    EXPECT_FALSE(windows->window(key));
    const auto saved = app->services().store().events("local");
    // One event after two clicks shows that the failed attempt did not turn into a duplicate.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].subject, "Dentist");
    // The line break in the notes has to survive both the failed and the successful save.
    EXPECT_EQ(saved[0].note, "Bring the X-rays\nand the card");
}

TEST_F(EditorFixture, SeriesOpenedWithoutAnOccurrenceGetsThePlainDeleteConfirmation) {
    const CalendarEvent series = storeSeries();
    // Without an occurrence there is no single day to choose, so the scope question makes no sense
    // here and the confirmation by title is expected in its place.
    windows->showEditor(series, std::nullopt);
    const QString key = QStringLiteral("editor:%1").arg(*series.autoid);
    EventEditorView* editor = view(key);
    ASSERT_TRUE(editor);

    // Declining comes first: the window must stay, and the same editor must ask again on the next
    // click. That is why the title is recorded twice.
    prompts->confirmAnswer = false;
    child<QPushButton>(editor, "deleteButton")->click();
    EXPECT_TRUE(windows->window(key));
    prompts->confirmAnswer = true;
    child<QPushButton>(editor, "deleteButton")->click();
    EXPECT_TRUE(prompts->asked.empty());
    EXPECT_EQ(prompts->confirmTitles, QStringList({QStringLiteral("Delete \u201CStandup\u201D?"),
                                                   QStringLiteral("Delete \u201CStandup\u201D?")}));
    EXPECT_FALSE(windows->window(key));
    // The event is still found among the deleted ones under its old autoid, so deleting from the
    // editor marks it and does not remove its row.
    const auto deleted = app->services().store().deletedEvents();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].autoid, series.autoid);
}

TEST_F(EditorFixture, DuplicateOpensANewEditorAndStoresNothing) {
    const CalendarEvent series = storeSeries();
    // Opens the occurrence of 19 March, one day after the series begins, so the copy's start can
    // be told apart from the series start.
    windows->showEditor(series, series.start + hours{24});
    const QString key = QStringLiteral("editor:%1").arg(*series.autoid);
    EventEditorView* editor = view(key);
    ASSERT_TRUE(editor);
    child<QPushButton>(editor, "duplicateButton")->click();
    // The original's window closes and the copy opens under the key of an unsaved event.
    EXPECT_FALSE(windows->window(key));
    const QString copyKey = WindowManager::editorKey(CalendarEvent{}, now);
    EventEditorView* copy = view(copyKey);
    ASSERT_TRUE(copy);
    // With neither an original nor an autoid, saving the copy would create a new event and could
    // not overwrite the series.
    EXPECT_FALSE(copy->state().original);
    EXPECT_FALSE(copy->state().draft.autoid);
    // The copy begins at the occurrence that was open but keeps the repeat rule, so it is a series
    // of its own starting on 19 March.
    EXPECT_EQ(copy->state().draft.start, series.start + hours{24});
    EXPECT_EQ(copy->state().draft.rrule, "FREQ=DAILY");
    EXPECT_EQ(app->services().store().eventCount(), 1);

    // The copy exists only in its editor, so cancelling leaves the count at the one stored series.
    child<QPushButton>(copy, "cancelButton")->click();
    EXPECT_FALSE(windows->window(copyKey));
    EXPECT_EQ(app->services().store().eventCount(), 1);
}

TEST_F(EditorFixture, ANewEventTakesTypingInItsSubjectAtOnce) {
    windows->showEditor(app->editing().newEvent(DayKey::from(2024, 3, 22)), std::nullopt);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    // QApplication::focusWidget() only reports a widget in the active window, so the window is
    // activated first.
    QApplication::setActiveWindow(editor->window());
    // Focus may arrive through the event loop, so it is waited for and not read once.
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == child<QLineEdit>(editor, "subject"); }));

    // A stored event opens without moving the keyboard into its subject.
    const CalendarEvent series = storeSeries();
    windows->showEditor(series, std::nullopt);
    EventEditorView* stored = view(QStringLiteral("editor:%1").arg(*series.autoid));
    ASSERT_TRUE(stored);
    // Asks the window for its own focus child, which does not depend on whether this window is the
    // active one.
    EXPECT_NE(stored->window()->focusWidget(), child<QLineEdit>(stored, "subject"));
}

TEST_F(EditorFixture, EscAsksBeforeItDropsTypedText) {
    // Sends press and release to the window and not to a field, as the whole editor has to react
    // to Esc.
    const auto escape = [](EventEditorView* editor) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor->window(), &press);
        QApplication::sendEvent(editor->window(), &release);
    };
    const CalendarEvent series = storeSeries();
    const QString key = QStringLiteral("editor:%1").arg(*series.autoid);

    // Unchanged: Esc closes at once.
    windows->showEditor(series, std::nullopt);
    ASSERT_TRUE(view(key));
    QApplication::setActiveWindow(view(key)->window());
    escape(view(key));
    // Nothing was typed, so the window closes without the discard question being asked.
    EXPECT_EQ(prompts->discardAsked, 0);
    EXPECT_FALSE(windows->window(key));

    // Changed: "Keep Editing" keeps the window and the text, "Discard" closes it unsaved.
    windows->showEditor(series, std::nullopt);
    EventEditorView* editor = view(key);
    ASSERT_TRUE(editor);
    QApplication::setActiveWindow(editor->window());
    type(child<QLineEdit>(editor, "subject"), QStringLiteral("!"));
    prompts->discardAnswer = false;
    escape(editor);
    // The count shows that the question was really put. A window that merely ignored Esc would
    // pass the checks below as well.
    EXPECT_EQ(prompts->discardAsked, 1);
    ASSERT_EQ(windows->window(key), editor->window());
    EXPECT_EQ(editor->state().draft.subject, "Standup!");
    prompts->discardAnswer = true;
    escape(editor);
    EXPECT_EQ(prompts->discardAsked, 2);
    EXPECT_FALSE(windows->window(key));
    // Discarding drops only the draft; the stored subject never had the "!".
    EXPECT_EQ(app->services().store().event(*series.autoid)->subject, "Standup");
}

TEST_F(EditorFixture, AnEditorOpenedFromTheDayViewGoesBackToThatDay) {
    std::vector<DayKey> shownDays;
    // Replaces the day window's content with an empty widget and notes which day each one was
    // built for, so the length of shownDays counts how often a day was opened.
    windows->setContentFactory(WindowKind::day, [&shownDays](const WindowContent& content) -> QWidget* {
        shownDays.push_back(*content.day);
        return new QWidget;
    });
    const DayKey day = DayKey::from(2024, 3, 22);
    // The third argument is the day to return to. The second stays empty because a new event has
    // no occurrence.
    windows->showEditor(app->editing().newEvent(day), std::nullopt, day);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    child<QPushButton>(editor, "saveButton")->click();
    // Exactly one entry: closing the editor after the save opened the day once, and with the right
    // date.
    EXPECT_EQ(shownDays, std::vector<DayKey>{day});
    EXPECT_TRUE(windows->window(QStringLiteral("day")));

    // Opened from anywhere else, closing it opens no day.
    windows->window(QStringLiteral("day"))->close();
    const CalendarEvent series = storeSeries();
    windows->showEditor(series, std::nullopt);
    child<QPushButton>(view(QStringLiteral("editor:%1").arg(*series.autoid)), "cancelButton")->click();
    EXPECT_EQ(shownDays.size(), 1u);
}

TEST_F(EditorFixture, EmojiGridAndOverlapWarning) {
    const CalendarEvent series = storeSeries();
    ASSERT_TRUE(rebuild());
    CalendarEvent overlapping = app->editing().newEvent(DayKey::from(2024, 3, 20));
    // 18 March 10:00 plus 48 hours and 30 minutes is 20 March 10:30. The draft runs to 11:30 and
    // so shares half an hour with the occurrence from 10:00 to 11:00.
    overlapping.start = series.start + hours{48} + std::chrono::minutes{30};
    overlapping.end = overlapping.start + hours{1};
    windows->showEditor(overlapping, std::nullopt);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    auto* warning = editor->findChild<QWidget*>(QStringLiteral("overlapWarning"));
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isVisibleTo(editor));
    const auto labels = warning->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("Overlaps \u201CStandup\u201D");
    }));

    // The grid is opened before its first entry is looked up.
    child<QToolButton>(editor, "emojiButton")->click();
    child<QToolButton>(editor, "emoji0")->click();
    // The emoji is inserted with a space after it, ready for the subject to follow. The draft
    // holds it as UTF-8 and the field as a surrogate pair, so both are compared.
    EXPECT_EQ(editor->state().draft.subject, "\U0001F4C5 ");
    EXPECT_EQ(child<QLineEdit>(editor, "subject")->text(), QStringLiteral("\U0001F4C5 "));

    // A picture is written only when the variable names a file; an ordinary run skips this.
    if (const QByteArray path = qgetenv("HARBINET_EDITOR_PNG"); !path.isEmpty()) {
        editor->window()->resize(520, 680);
        editor->window()->grab().save(QString::fromLocal8Bit(path));
    }
}

TEST_F(EditorFixture, StoredRepeatingEventShowsItsRows) {
    app->services().store().ensureCategories({"Work"});
    const Calendar berlin = *Calendar::named("Europe/Berlin");
    const Instant start = berlin.compose({2024, 3, 18, 9, 0, 0, 0});
    CalendarEvent standup("Team standup", start, start + std::chrono::minutes{15}, false);
    standup.rrule = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR";
    standup.categories = {"Work"};
    standup.eventTZ = "Europe/Berlin";
    // The saved copy replaces the local event because its autoid is needed for the window key
    // below.
    standup = app->services().store().save(standup);
    windows->showEditor(standup, std::nullopt);
    EventEditorView* editor = view(QStringLiteral("editor:%1").arg(*standup.autoid));
    ASSERT_TRUE(editor);
    // A weekly rule on Monday to Friday is shown as its own choice, "Weekdays", and not as
    // "Weekly". It therefore has no interval row until the kind is changed further down.
    EXPECT_EQ(child<QComboBox>(editor, "repeat")->currentText(), "Weekdays");
    EXPECT_FALSE(child<QWidget>(editor, "interval")->isVisibleTo(editor));
    EXPECT_TRUE(child<QWidget>(editor, "end0")->isVisibleTo(editor));
    // A series without an end shows "Never" chosen, and only it.
    EXPECT_TRUE(child<QAbstractButton>(editor, "end0")->isChecked());
    EXPECT_FALSE(child<QAbstractButton>(editor, "end1")->isChecked());
    EXPECT_FALSE(child<QAbstractButton>(editor, "end2")->isChecked());
    EXPECT_EQ(child<QComboBox>(editor, "duration")->currentText(), "15 minutes");
    // The entry's data holds the zone identifier and its text the readable name. The offset shown
    // is winter time, which Berlin keeps until 31 March.
    EXPECT_EQ(child<QComboBox>(editor, "timeZone")->currentData().toString(), "Europe/Berlin");
    EXPECT_EQ(child<QComboBox>(editor, "timeZone")->currentText(), "Berlin, Europe (UTC+01:00)");
    EXPECT_EQ(child<QComboBox>(editor, "alarm")->currentText(), "None");
    EXPECT_FALSE(child<QComboBox>(editor, "calendar")->isEnabled());
    // The only stored event is the one being edited, and it must not be reported as overlapping
    // itself.
    EXPECT_FALSE(editor->findChild<QWidget*>(QStringLiteral("overlapWarning"))->isVisibleTo(editor));
    const auto labels = child<QToolButton>(editor, "categoriesButton")->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Work"; }));

    // Weekly with a custom alarm and an end date shows the weekday toggles and the date.
    QComboBox* repeat = child<QComboBox>(editor, "repeat");
    repeat->setCurrentIndex(3);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it to reach the editor's handler.
    emit repeat->activated(3);
    EXPECT_EQ(editor->state().repeatKind, RepeatKind::weekly);
    EXPECT_TRUE(child<QWidget>(editor, "interval")->isVisibleTo(editor));
    EXPECT_TRUE(child<QWidget>(editor, "weekday2")->isVisibleTo(editor));
    child<QAbstractButton>(editor, "end1")->click();
    EXPECT_TRUE(child<QWidget>(editor, "until")->isVisibleTo(editor));
    QComboBox* alarm = child<QComboBox>(editor, "alarm");
    // The custom alarm is the last entry, so its index is taken from the count.
    alarm->setCurrentIndex(alarm->count() - 1);
    emit alarm->activated(alarm->count() - 1);
    EXPECT_TRUE(child<QWidget>(editor, "customAlarm")->isVisibleTo(editor));

    editor->window()->resize(520, 680);
    // Lets the layout settle at the new size before the scroll range is read.
    QApplication::processEvents();
    // The form is taller than the window: it scrolls instead of squeezing its rows.
    auto* scroll = editor->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // A vertical range above zero means the content is taller than the visible part.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const QImage image = editor->window()->grab().toImage();
    // grab() returns device pixels: with a pixel ratio of 2 the image is 1040 by 1360.
    EXPECT_EQ(image.size(), QSize(520, 680) * editor->devicePixelRatio());
    if (const QByteArray path = qgetenv("HARBINET_EDITOR_PNG2"); !path.isEmpty()) {
        image.save(QString::fromLocal8Bit(path));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        editor->window()->grab().save(QString::fromLocal8Bit(path) + QStringLiteral(".bottom.png"));
    }
}

TEST_F(EditorFixture, AllDayAndTheShortFormChangeTheRows) {
    // Set before the window opens, so the editor is built with the short form.
    prefs.set(pref::editScreenFormat, 1);
    windows->showEditor(app->editing().newEvent(DayKey::from(2024, 3, 22)), std::nullopt);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    EXPECT_FALSE(child<QWidget>(editor, "activity")->isVisibleTo(editor));
    EXPECT_FALSE(child<QWidget>(editor, "timeZone")->isVisibleTo(editor));
    EXPECT_FALSE(child<QWidget>(editor, "showAs")->isVisibleTo(editor));
    EXPECT_TRUE(child<QWidget>(editor, "duration")->isVisibleTo(editor));

    child<QCheckBox>(editor, "allDay")->click();
    EXPECT_TRUE(editor->state().draft.allDay);
    // An all-day event is anchored at noon UTC of its day, whatever zone the panel shows.
    EXPECT_EQ(editor->state().draft.start, DayKey::from(2024, 3, 22).noonUTC());
    EXPECT_FALSE(child<QWidget>(editor, "duration")->isVisibleTo(editor));
    EXPECT_FALSE(child<QWidget>(editor, "startTime")->isVisibleTo(editor));
    EXPECT_TRUE(child<QWidget>(editor, "startDate")->isVisibleTo(editor));
    EXPECT_EQ(child<QComboBox>(editor, "alarm")->count(), 6);

    // Moving the first day of the all-day event through its date picker.
    child<QDateEdit>(editor, "startDate")->setDate(QDate(2024, 3, 25));
    EXPECT_EQ(editor->state().draft.start, DayKey::from(2024, 3, 25).noonUTC());
    // A one-day all-day event has equal start and end, so moving the first day has to move the end
    // with it.
    EXPECT_EQ(editor->state().draft.end, DayKey::from(2024, 3, 25).noonUTC());

    child<QPushButton>(editor, "saveButton")->click();
    ASSERT_TRUE(rebuild());
    EXPECT_EQ(subjectsOn(DayKey::from(2024, 3, 25)), std::vector<std::string>{"New Event"});
}

TEST_F(EditorFixture, ATimeTypedIsInTheZoneTheRowShows) {
    // The panel shows Berlin; the user picks New York and types 09:00.
    windows->showEditor(app->editing().newEvent(DayKey::from(2024, 3, 22)), std::nullopt);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    QComboBox* zone = child<QComboBox>(editor, "timeZone");
    // findData() gives -1 for an unknown zone, which must not be used as an index.
    const int newYork = zone->findData(QStringLiteral("America/New_York"));
    ASSERT_GE(newYork, 0);
    zone->setCurrentIndex(newYork);
    emit zone->activated(newYork);
    auto* start = child<QDateTimeEdit>(editor, "startTime");
    // The picker carries the wall-clock time as if it were UTC. The digits 9:00 are what counts;
    // the zone chosen in the row gives them their meaning.
    start->setDateTime(QDateTime(QDate(2024, 3, 22), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(start->time(), QTime(9, 0));

    child<QPushButton>(editor, "saveButton")->click();
    ASSERT_TRUE(rebuild());
    const Calendar nyc = *Calendar::named("America/New_York");
    const auto shown = app->shownMonth().instancesOn(DayKey::from(2024, 3, 22));
    ASSERT_EQ(shown.size(), 1u);
    // New York is four hours behind UTC on this date, so 09:00 there is 13:00 UTC and 14:00 in
    // Berlin, still on 22 March in the panel. Read as Berlin time, the same digits would give
    // 08:00 UTC.
    EXPECT_EQ(shown.front().start, nyc.compose({2024, 3, 22, 9, 0, 0, 0}));
}

// The pickers write four-digit years in every locale and the panel's hour form.
TEST_F(EditorFixture, DatePickersWriteTheWholeYear) {
    EXPECT_EQ(editorWidgets::shortDateFormat(QLocale(QLocale::German, QLocale::Germany)), "dd.MM.yyyy");
    EXPECT_EQ(editorWidgets::shortDateFormat(QLocale(QLocale::English, QLocale::UnitedStates)), "M/d/yyyy");
    prefs.set(pref::use24Hour, true);
    windows->showEditor(app->editing().newEvent(DayKey::from(2024, 3, 22)), std::nullopt);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    // A single H means 24-hour time without a leading zero, so nine o'clock reads 9:00.
    EXPECT_EQ(child<QDateTimeEdit>(editor, "startTime")->displayFormat(), "M/d/yyyy  H:mm");
    EXPECT_EQ(child<QDateEdit>(editor, "startDate")->displayFormat(), "M/d/yyyy");
}

TEST_F(EditorFixture, CategoryFieldCreatesAndChoosesTheTrimmedName) {
    windows->showEditor(app->editing().newEvent(DayKey::from(2024, 3, 22)), std::nullopt);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    QLineEdit* field = child<QLineEdit>(editor, "newCategoryField");
    QPushButton* add = child<QPushButton>(editor, "addCategoryButton");
    // A name of nothing but spaces and tabs is empty after trimming, so it cannot be added.
    field->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(add->isEnabled());
    // Ends in an ideographic space, so trimming has to cover Unicode white space and not just
    // ASCII.
    field->setText(QStringLiteral("  Work\u3000"));
    EXPECT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(editor->state().draft.categories, std::vector<std::string>{"Work"});
    // The field is emptied after adding, ready for the next name.
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_EQ(app->services().store().categories().size(), 1u);
    EXPECT_EQ(app->services().store().categories()[0].name, "Work");

    // A case variant stores nothing new but is chosen as typed; Return adds as well.
    field->setText(QStringLiteral("work"));
    emit field->returnPressed();
    EXPECT_EQ(editor->state().draft.categories, (std::vector<std::string>{"Work", "work"}));
    // The store treats names that differ only in case as one category, while the draft above keeps
    // both spellings.
    EXPECT_EQ(app->services().store().categories().size(), 1u);
}

TEST_F(EditorFixture, DeletingOneOccurrenceAsksAndLeavesTheSeries) {
    const CalendarEvent series = storeSeries();
    windows->showEditor(series, series.start + hours{48});
    const QString key = QStringLiteral("editor:%1").arg(*series.autoid);
    EventEditorView* editor = view(key);
    ASSERT_TRUE(editor);

    // Closing the question without an answer changes nothing.
    child<QPushButton>(editor, "deleteButton")->click();
    EXPECT_TRUE(windows->window(key));
    prompts->scopeAnswer = EditScope::thisEvent;
    child<QPushButton>(editor, "deleteButton")->click();
    // The parentheses build two equal entries: one from the click left unanswered and one from the
    // click answered with "this event".
    EXPECT_EQ(prompts->asked,
              (std::vector<EditorPrompts::ScopeQuestion>(2, EditorPrompts::ScopeQuestion::remove)));
    // The scope question already serves as the confirmation, so the plain one must not follow it.
    EXPECT_TRUE(prompts->confirmTitles.isEmpty());
    EXPECT_FALSE(windows->window(key));
    const auto stored = app->services().store().event(*series.autoid);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->deleted);
    // Deleting one occurrence only adds its date to the exceptions; the series itself is not
    // marked as deleted.
    EXPECT_EQ(stored->exceptionDates, std::vector<std::string>{"20240320"});
}

TEST_F(EditorFixture, MapsButtonFollowsTheLocation) {
    windows->showEditor(app->editing().newEvent(DayKey::from(2024, 3, 22)), std::nullopt);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    QToolButton* maps = child<QToolButton>(editor, "mapsButton");
    EXPECT_FALSE(maps->isVisibleTo(editor));
    // One character is enough, since the button depends only on whether there is a location.
    type(child<QLineEdit>(editor, "location"), QStringLiteral("B"));
    EXPECT_EQ(editor->state().draft.location, "B");
    EXPECT_TRUE(maps->isVisibleTo(editor));
    EXPECT_EQ(maps->toolTip(), "Open in Maps");
}

// Each section redraws only when its own state changed: typing a subject rebuilds no list and
// reads no calendars; a change of kind rebuilds the alarm and duration lists but not the
// calendar list, which follows the model's sources.
TEST_F(EditorFixture, SectionsRebuildTheirListsOnlyWhenTheirStateChanged) {
    windows->showEditor(app->editing().newEvent(DayKey::from(2024, 3, 22)), std::nullopt);
    EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
    ASSERT_TRUE(editor);
    std::map<std::string, int> rebuilt;
    for (const char* name : {"activity", "duration", "alarm", "calendar"}) {
        // Listens to the list behind each combo box, since refilling a list inserts rows. The
        // editor is the context object, so the connections end with it.
        QAbstractItemModel* model = child<QComboBox>(editor, name)->model();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, editor,
                         [&rebuilt, name] { ++rebuilt[name]; });
    }
    struct Case {
        const char* what;
        std::function<void()> act;
        std::map<std::string, int> expected;
    };
    // The cases run in this order on one editor and build on each other, so the subject typed in
    // the first is still expected after the sources were reloaded in the last.
    const std::vector<Case> cases{
        {"typing the subject",
         [&] { type(child<QLineEdit>(editor, "subject"), QStringLiteral("Lunch")); },
         {}},
        {"typing the location",
         [&] { type(child<QLineEdit>(editor, "location"), QStringLiteral("Cafe")); },
         {}},
        {"all day", [&] { child<QCheckBox>(editor, "allDay")->click(); }, {{"duration", 1}, {"alarm", 1}}},
        {"sources reloaded", [&] { app->sources().reload(); }, {{"calendar", 1}}},
    };
    for (const Case& c : cases) {
        rebuilt.clear();
        c.act();
        // Filling a list can insert its rows one by one and count several times. Only whether it
        // was refilled matters, so 6 inserts and 1 insert both become 1.
        for (auto& [name, count] : rebuilt) {
            count = count > 0 ? 1 : 0;
        }
        std::erase_if(rebuilt, [](const auto& entry) { return entry.second == 0; });
        EXPECT_EQ(rebuilt, c.expected) << c.what;
    }
    // The redraws for all day and for the sources must not have put an older subject back.
    EXPECT_EQ(editor->state().draft.subject, "Lunch");
    EXPECT_EQ(child<QLineEdit>(editor, "subject")->text(), "Lunch");
}

// A long or right-to-left subject never widens the form: the overlap warning naming it
// shortens with an ellipsis and its tooltip stays a few lines; the subject field shows the
// subject from its start.
TEST_F(EditorFixture, LongAndRightToLeftSubjectsKeepTheFormInsideTheWindow) {
    struct Case {
        const char* name;
        QString subject;
    };
    // The first text is a single word of 5000 letters with no place to break, the second runs
    // right to left.
    const Case cases[] = {
        {"long", QString(5000, QLatin1Char('W'))},
        {"arabic",
         QStringLiteral("اجتماع الفريق الأسبوعي لمناقشة خطة المشروع والميزانية والجدول الزمني للربع القادم")},
    };
    const CalendarEvent series = storeSeries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on its own hour, so that its event is the one the warning names.
        const Instant otherStart = series.start + hours{48} - hours{2 + 2 * (&c - cases)};
        const CalendarEvent other = app->services().store().save(
            CalendarEvent(c.subject.toStdString(), otherStart, otherStart + hours{1}, false));
        ASSERT_TRUE(rebuild());
        CalendarEvent draft = app->editing().newEvent(DayKey::from(2024, 3, 20));
        // The draft lies inside the other event, 08:15 to 08:45 in case 0, and clear of the series
        // at 10:00.
        draft.start = other.start + std::chrono::minutes{15};
        draft.end = draft.start + std::chrono::minutes{30};
        windows->showEditor(draft, std::nullopt);
        EventEditorView* editor = view(WindowManager::editorKey(CalendarEvent{}, now));
        ASSERT_TRUE(editor);
        auto* subject = child<QLineEdit>(editor, "subject");
        subject->setFocus();
        // 120 units are enough to overflow the field, and left() keeps a shorter text whole.
        type(subject, c.subject.left(120));
        editor->window()->resize(520, 680);
        QApplication::processEvents();

        auto* scroll = editor->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        // No horizontal range means that nothing in the form is wider than its visible part.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        auto* warning = editor->findChild<QWidget*>(QStringLiteral("overlapWarning"));
        ASSERT_TRUE(warning->isVisibleTo(editor));
        // Takes the warning's rectangle into the editor's coordinates, so its right edge can be
        // held against the editor's width.
        const QRect shown(warning->mapTo(editor, QPoint(0, 0)), warning->size());
        EXPECT_LE(shown.right(), editor->width());
        QString tip;
        for (QLabel* label : warning->findChildren<QLabel*>()) {
            tip += label->toolTip();
        }
        // All tooltips in the warning together stay under 1200 characters, so the subject of 5000
        // cannot have been copied in whole.
        EXPECT_LT(tip.size(), 1200);
        // Typing keeps the cursor at the end; once typing stops the field shows the start.
        EXPECT_EQ(subject->text(), c.subject.left(120));
        EXPECT_EQ(subject->cursorPosition(), subject->text().size());
        // Emits the signal that normally comes with Return or loss of focus, so the jump to the
        // start is tested without moving the focus.
        emit subject->editingFinished();
        EXPECT_EQ(subject->cursorPosition(), 0);
        EXPECT_EQ(editor->state().draft.subject, c.subject.left(120).toStdString());
        const auto labels = warning->findChildren<QLabel*>();
        // The warning names this subject, cut to the row, with the text in its tooltip.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
            return label->text().startsWith(QStringLiteral("Overlaps \u201C")) && !label->toolTip().isEmpty();
        }));

        if (const QByteArray dir = qgetenv("HARBINET_EDITOR_LAYOUT_PNG"); !dir.isEmpty()) {
            editor->window()->grab().save(QString::fromLocal8Bit(dir) +
                                          QStringLiteral("/editor-%1.png").arg(c.name));
        }
        // The typed subject would raise the discard question if cancelling asks; discardAnswer is
        // true by default, so the window closes either way.
        child<QPushButton>(editor, "cancelButton")->click();
        // Both cases use the same window key because now never moves, so the closed window is
        // fully deleted before the next case opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace harbinet::test
