// Guards the day window and the event card as the user meets them: the all-day link expands
// and collapses, overlapping events sit side by side, a double click on a row adds an event
// there and closes the window, a block opens its card, Esc closes; the card's privacy, Close
// and Edit. Also writes offscreen renders for a look (HBT_RENDER_DIR).
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/SecondaryWindow.h"
#include "App/Shell/WindowManager.h"
#include "Features/Day/DayChip.h"
#include "Features/Day/DayGrid.h"
#include "Features/Day/DayView.h"
#include "Features/Day/DayWindows.h"
#include "Features/Day/EventDetailView.h"
#include "QtSupport/FakeMonthModel.h"
#include "QtSupport/WidgetInput.h"
#include "Support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

using test::click;
using test::doubleClick;
using test::send;
using test::settle;

// The fake model's data, its clock and the windows opened here all hang on this one day, so that
// the now line and the blocks appear together.
const DayKey today = DayKey::from(2026, 12, 15);

// The instance id and the event id are the same number here, so a window key such as "view:42" can
// be checked against either. Minutes count from midnight UTC.
EventInstance timed(std::int64_t id, const std::string& subject, int startMinute, int endMinute) {
    EventInstance i;
    i.id = id;
    i.eventId = id;
    i.subject = subject;
    i.start = today.startIn(Calendar::utc()) + std::chrono::minutes{startMinute};
    i.end = today.startIn(Calendar::utc()) + std::chrono::minutes{endMinute};
    i.displayDay = today;
    i.colorInt = 0xFF2F80ED;
    return i;
}

// Both ends are noon UTC of the same day, which makes it a one-day event.
EventInstance allDay(std::int64_t id, const std::string& subject) {
    EventInstance i;
    i.id = id;
    i.eventId = id;
    i.subject = subject;
    i.isAllDay = true;
    i.start = i.end = today.noonUTC();
    i.displayDay = today;
    i.colorInt = 0xFF34A853;
    return i;
}

// Wires a real window manager and real preferences to a fake model, so the tests drive the day
// window through clicks and read the results from the window keys, the model and edited_.
class DayWidgets : public testing::Test {
protected:
    // Preferences live in a temporary directory, so a test neither reads nor changes the user's
    // settings, and the defaults are registered before any window reads them. Tests change a
    // preference before they open the window that depends on it.
    DayWidgets() : prefs_(QString::fromStdString(dir_.file("prefs.ini"))), windows_(prefs_) {
        prefs_.registerDefaults();
        model_.now_ = today.startIn(Calendar::utc()) + std::chrono::minutes{10 * 60 + 20};
        // The order matters to the tests: indexes 0 to 4 are the all-day events and 5 to 7 the
        // timed ones, so index 5 is the call with id 42.
        model_.byDay[today] = {allDay(1, "Company offsite"),
                               allDay(2, "Mia's birthday"),
                               allDay(3, "Release week"),
                               allDay(4, "Pay day"),
                               allDay(5, "Trip"),
                               timed(42, "Call with Acme", 540, 600),
                               timed(43, "Design review", 570, 630),
                               timed(44, "Lunch", 600, 660)};
        model_.byDay[today][6].location = "Room 4";
        // The instance in the day's list and the stored event are separate records. The card needs
        // the stored one, for the contacts, categories and note, so it copies the instance's times
        // and shares its id.
        CalendarEvent stored("Call with Acme", model_.byDay[today][5].start, model_.byDay[today][5].end,
                             false);
        stored.autoid = 42;
        stored.location = "Room 4";
        stored.contacts = "Ann\tBob";
        stored.categories = {"Work"};
        stored.note = "<b>agenda</b>";
        // Zero is an alarm at the start itself, not "no alarm", so the card has an alarm line; -1
        // would remove it.
        stored.alarmMins = 0;
        model_.events[42] = stored;
        windows_.setEventLookup([this](std::int64_t id) { return model_.storedEvent(id); });
        // Records the event that an editor was asked to open with and builds no widget. The
        // manager still lists an "editor:" key afterwards, which is how the tests see that the
        // editor was requested.
        windows_.setContentFactory(WindowKind::editor, [this](const WindowContent& content) -> QWidget* {
            edited_.push_back(*content.event);
            return nullptr;
        });
        registerDayWindows(MonthContext{model_, prefs_, windows_}, [] {
            return std::vector<Category>{{1, "Work", "E2620D"}};
        });
    }
    // Closed windows are deleted later through the event loop. The body of a destructor runs
    // before the members go, so this deletes them while the model, the preferences and the manager
    // still exist.
    ~DayWidgets() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Returns null when the manager has no window under "day". The pointer belongs to that window
    // and is no good once it closes or is replaced, so tests that go on afterwards fetch the view
    // again.
    DayView* openDay() {
        windows_.showDay(today);
        auto* window = static_cast<SecondaryWindow*>(windows_.window(QStringLiteral("day")));
        return window ? static_cast<DayView*>(window->content()) : nullptr;
    }

    // Used for new events, where the number after the prefix is not known to the test.
    bool hasKeyStarting(const QString& prefix) const {
        const QStringList keys = windows_.windowKeys();
        return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return k.startsWith(prefix); });
    }

    // Members are built in this order, and the constructor relies on it: the directory gives the
    // preferences their file, and the preferences are passed to the window manager.
    TempDir dir_;
    Preferences prefs_;
    WindowManager windows_;
    FakeMonthModel model_;
    // The events handed to the editor factory, oldest first.
    std::vector<CalendarEvent> edited_;
};

// Five all-day events leave two chips and "+3 more" under the default settings. The link is
// fetched again after a click, because the section may have been built anew and an old pointer
// would then be left hanging.
TEST_F(DayWidgets, AllDayLinkExpandsAndCollapses) {
    DayView* view = openDay();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->chips().size(), 2u);
    ASSERT_TRUE(view->allDayLink());
    EXPECT_EQ(view->allDayLink()->text(), "+3 more");
    view->allDayLink()->click();
    EXPECT_EQ(view->chips().size(), 5u);
    ASSERT_TRUE(view->allDayLink());
    EXPECT_EQ(view->allDayLink()->text(), "Show fewer");
    view->allDayLink()->click();
    EXPECT_EQ(view->chips().size(), 2u);
    settle();
}

// The call (9:00 to 10:00) and the review (9:30 to 10:30) overlap, so they need two columns. Lunch
// starts at 10:00, just as the call ends, so column 0 is free again although the review is still
// running.
TEST_F(DayWidgets, OverlappingEventsSitSideBySide) {
    DayView* view = openDay();
    ASSERT_TRUE(view);
    // A fixed size and a turn of the event loop come first, because the frames and the scroll
    // position compared below depend on the finished layout.
    view->window()->resize(520, 640);
    settle();
    const auto blocks = view->grid()->blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].entry.columnCount, 2);
    EXPECT_EQ(blocks[1].entry.column, 1);
    EXPECT_LT(blocks[0].frame.right(), blocks[1].frame.left());
    EXPECT_DOUBLE_EQ(blocks[0].frame.left(), blocks[2].frame.left()); // lunch reuses the first column
    // The window opens scrolled to "StartOfDay" (8:00), with the row's label, which stands above
    // its line, in full view.
    EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(),
              static_cast<int>(*view->grid()->rowTop(480) - DayGrid::verticalPadding));
    EXPECT_TRUE(view->grid()->nowLineFrame()); // the fake's now is on this day
}

// Row 630 is 10:30, which exists as a row because the interval is 30 minutes. The default duration
// of 0 is raised to 5, so the new event ends at 10:35.
TEST_F(DayWidgets, DoubleClickOnARowAddsThereAndCloses) {
    prefs_.set(pref::dayViewInterval, 30);
    prefs_.set(pref::defaultDuration, 0);
    DayView* view = openDay();
    ASSERT_TRUE(view);
    const double top = *view->grid()->rowTop(630);
    doubleClick(view->grid(), QPointF(30, top + 5)); // beside the blocks, on the label column
    ASSERT_EQ(edited_.size(), 1u);
    EXPECT_EQ(edited_[0].start, today.startIn(Calendar::utc()) + std::chrono::minutes{630});
    EXPECT_EQ(edited_[0].end, edited_[0].start + std::chrono::minutes{5});
    // The manager forgets the window at once, while the widget itself lives until the event loop
    // runs again.
    EXPECT_FALSE(windows_.window(QStringLiteral("day")));
    EXPECT_TRUE(hasKeyStarting(QStringLiteral("editor:-")));
    settle(); // the window goes on the next turn of the loop, not inside the click
}

// With openViewOnSelection on, a click on a block leads to the read-only card instead of the
// editor. The whole key list is compared, which also proves that the day window has gone.
TEST_F(DayWidgets, BlockOpensTheCardAndEscCloses) {
    prefs_.set(pref::openViewOnSelection, true);
    DayView* view = openDay();
    ASSERT_TRUE(view);
    const auto blocks = view->grid()->blocks();
    ASSERT_FALSE(blocks.empty());
    click(view->grid(), blocks[0].frame.center());
    EXPECT_EQ(windows_.windowKeys(), QStringList{QStringLiteral("view:42")});
    settle();

    view = openDay();
    ASSERT_TRUE(view);
    const auto shortcuts = view->findChildren<QShortcut*>();
    // The view may own several shortcuts, so the one for Escape is looked up by its key.
    const auto esc = std::find_if(shortcuts.begin(), shortcuts.end(),
                                  [](QShortcut* s) { return s->key() == QKeySequence(Qt::Key_Escape); });
    ASSERT_NE(esc, shortcuts.end());
    // Emitting the signal runs the connected handler without a key press, which would need an
    // active window with keyboard focus. The macro expands to nothing, so this is a plain call on
    // the shortcut found.
    emit(*esc)->activated();
    EXPECT_FALSE(windows_.window(QStringLiteral("day")));
    settle();
}

// Each arrow opens the neighbouring day under the same "day" key, so window and view are looked up
// again after every click. At the end the key list still holds one entry, not one for each day
// visited.
TEST_F(DayWidgets, ArrowsReplaceTheWindowAndAddCloses) {
    DayView* view = openDay();
    ASSERT_TRUE(view);
    view->nextButton()->click();
    auto* window = static_cast<SecondaryWindow*>(windows_.window(QStringLiteral("day")));
    ASSERT_TRUE(window);
    view = static_cast<DayView*>(window->content());
    EXPECT_EQ(view->day(), today.adding(1));
    EXPECT_TRUE(view->chips().empty()); // a day the model holds nothing for: no all-day section
    EXPECT_FALSE(view->allDaySection());
    EXPECT_TRUE(view->grid()->blocks().empty());
    view->previousButton()->click();
    window = static_cast<SecondaryWindow*>(windows_.window(QStringLiteral("day")));
    ASSERT_TRUE(window);
    view = static_cast<DayView*>(window->content());
    EXPECT_EQ(view->day(), today);
    EXPECT_EQ(windows_.windowKeys(), QStringList{QStringLiteral("day")});

    view->addButton()->click();
    // The day is passed on to the model, so the new event belongs to the day shown and not to the
    // fake's current time.
    EXPECT_EQ(model_.newEvents.back(), std::optional<DayKey>(today));
    EXPECT_EQ(edited_.size(), 1u);
    EXPECT_FALSE(windows_.window(QStringLiteral("day")));
    settle();
}

// The card is built directly, without a window, from a copy of the stored event; changing the copy
// leaves the model as it was.
TEST_F(DayWidgets, CardHidesTitleAndNoteOfAPrivateEvent) {
    CalendarEvent event = model_.events[42];
    event.isPrivate = true;
    EventDetailView hidden(MonthContext{model_, prefs_, windows_}, {}, event, std::nullopt, "view:42");
    EXPECT_EQ(hidden.titleLabel()->text(), "Private");
    EXPECT_FALSE(hidden.noteLabel());
    // Location, contacts and category stay visible on a private event. The tab between the
    // contacts becomes a comma, and the alarm line comes from the stored value 0.
    EXPECT_EQ(hidden.lineTexts(), (QStringList{"Room 4", "Ann, Bob", "Work", "Alarm"}));
    EXPECT_EQ(hidden.barColor(), QColor(0x1A, 0x8F, 0xE3)); // no categories to read

    prefs_.set(pref::showPrivate, true);
    // The rule adds "Repeats" and -1 takes "Alarm" away, so the same list checks both optional
    // lines.
    event.rrule = "FREQ=WEEKLY";
    event.alarmMins = -1;
    EventDetailView shown(
        MonthContext{model_, prefs_, windows_},
        [] {
            return std::vector<Category>{{1, "Work", "E2620D"}};
        },
        event, std::nullopt, "view:42");
    EXPECT_EQ(shown.titleLabel()->text(), "Call with Acme");
    ASSERT_TRUE(shown.noteLabel());
    EXPECT_EQ(shown.noteLabel()->text(), "<b>agenda</b>");
    // Plain text keeps a note's markup literal; with Qt's automatic format the b tags could turn
    // into bold text.
    EXPECT_EQ(shown.noteLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown.lineTexts(), (QStringList{"Room 4", "Ann, Bob", "Work", "Repeats"}));
    EXPECT_EQ(shown.barColor(), QColor(0xE2, 0x62, 0x0D));
    shown.closeWindow(); // no window under the key: nothing happens
}

// The same call opens the card first because of the preference. Edit then has to get past that
// preference, or it would lead back to the card; the key changes from "view:42" to "editor:42".
TEST_F(DayWidgets, CardEditClosesAndOpensTheEditor) {
    prefs_.set(pref::openViewOnSelection, true);
    windows_.showEditor(model_.byDay[today][5]);
    auto* window = static_cast<SecondaryWindow*>(windows_.window(QStringLiteral("view:42")));
    ASSERT_TRUE(window);
    auto* card = static_cast<EventDetailView*>(window->content());
    card->editButton()->click();
    EXPECT_EQ(windows_.windowKeys(), QStringList{QStringLiteral("editor:42")});
    ASSERT_EQ(edited_.size(), 1u);
    EXPECT_EQ(edited_[0].id(), 42);
    settle();
    windows_.showEditor(model_.byDay[today][5]); // the card again, now closed with Close
    window = static_cast<SecondaryWindow*>(windows_.window(QStringLiteral("view:42")));
    ASSERT_TRUE(window);
    static_cast<EventDetailView*>(window->content())->closeButton()->click();
    EXPECT_FALSE(windows_.window(QStringLiteral("view:42")));
    settle();
}

// Skipped unless the environment variable names a directory, so ordinary runs write no files. The
// renders check that saving works, not how the picture looks.
TEST_F(DayWidgets, RendersForALook) {
    const QByteArray dir = qgetenv("HBT_RENDER_DIR");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "set HBT_RENDER_DIR to write the renders";
    }
    prefs_.set(pref::showDurationInDayView, true);
    DayView* view = openDay();
    ASSERT_TRUE(view);
    view->window()->resize(520, 640);
    // A longer wait than elsewhere, so that layout and painting have settled before the picture is
    // taken.
    settle(100);
    EXPECT_TRUE(view->window()->grab().save(QString::fromUtf8(dir) + "/day.png"));
    prefs_.set(pref::openViewOnSelection, true);
    windows_.showEditor(model_.byDay[today][5]);
    settle(100);
    EXPECT_TRUE(
        windows_.window(QStringLiteral("view:42"))->grab().save(QString::fromUtf8(dir) + "/card.png"));
    // These settings are changed before the day is opened again, so that the third render shows
    // the all-day section side by side and expanded, with 15-minute rows.
    prefs_.set(pref::stackAlldayVertically, false);
    prefs_.set(pref::showMoreByDefault, true);
    prefs_.set(pref::dayViewInterval, 15);
    view = openDay();
    ASSERT_TRUE(view);
    view->window()->resize(520, 640);
    settle(100);
    EXPECT_TRUE(view->window()->grab().save(QString::fromUtf8(dir) + "/day-grid.png"));
}

} // namespace
} // namespace harbinet::test
