// Guards what the month widgets forward: a click opens the day window, a double click asks for
// a new event (and no day window), a dropped payload moves the event, the lock shuts the grid
// but not the lock button, a rebuild never deletes a busy cell; and offscreen renders of
// today's circle, an inactive panel and the high-contrast page.
#include "App/Month/MiniMonth.h"
#include "App/Month/MonthLogic.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/ElidedLabel.h"
#include "Features/Month/ChipLogic.h"
#include "Features/Month/DayCell.h"
#include "Features/Month/EventChip.h"
#include "Features/Month/MonthGrid.h"
#include "Features/Month/MonthToolbar.h"
#include "Features/Month/MonthWindowView.h"
#include "Features/Month/ToolbarButton.h"
#include "QtSupport/FakeMonthModel.h"
#include "QtSupport/WidgetInput.h"
#include "Support/TempDir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <memory>

namespace harbinet::test {
namespace {

using test::click;
using test::doubleClick;
using test::send;
using test::settle;

// The condition is tested before the clock, so one that already holds returns true without any
// event being handled. The limit is checked between rounds of up to about 20 ms, so a failing wait
// can run slightly past it.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// For windows whose full key a test can't know, such as the editor of a new event, whose key
// starts with "editor:-".
bool hasKeyStarting(const WindowManager& windows, const QString& prefix) {
    const QStringList keys = windows.windowKeys();
    return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return k.startsWith(prefix); });
}

// Uses one number for both ids, so a test can recognise a chip by its instance id. Hour 11 gives
// an event from 11:00 to 12:00 UTC on the given day.
EventInstance event(std::int64_t eventId, DayKey day, const std::string& subject, int hour) {
    EventInstance i;
    i.id = eventId;
    i.eventId = eventId;
    i.subject = subject;
    i.start = day.startIn(Calendar::utc()) + std::chrono::hours{hour};
    i.end = i.start + std::chrono::hours{1};
    i.displayDay = day;
    i.colorInt = 0xFF2F80ED;
    return i;
}

// Builds fresh preferences in a temporary folder, a window manager and a fake model for each test.
// Widgets get these through context(), and the tests then read what the widgets asked for from the
// model's records, the stored preferences and the open windows.
class MonthWidgets : public testing::Test {
protected:
    MonthWidgets() : prefs_(QString::fromStdString(dir_.file("prefs.ini"))), windows_(prefs_) {
        prefs_.registerDefaults();
        const DayKey today = DayKey::from(2026, 12, 15);
        // Only 15 December has events. Tests that need an empty day use the 16th, so giving that
        // day an event here would change what their clicks hit.
        model_.byDay[today] = {event(42, today, "Call with Acme", 11), event(43, today, "Design review", 11),
                               event(44, today, "Lunch with Sam", 12)};
        CalendarEvent stored("Call with Acme", model_.byDay[today][0].start, model_.byDay[today][0].end,
                             false);
        // Matches the first event's id, so the lookup given to the window manager finds a stored
        // event for 42. The note holds markup characters on purpose: the tooltip must show them as
        // typed.
        stored.autoid = 42;
        stored.note = "<b>agenda</b> & notes";
        model_.events[42] = stored;
        windows_.setEventLookup([this](std::int64_t id) { return model_.storedEvent(id); });
    }
    // The body runs before the members are destroyed, so widgets waiting for deleteLater go while
    // the preferences, windows and model they were built with still exist.
    ~MonthWidgets() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    MonthContext context() { return MonthContext{model_, prefs_, windows_}; }

    // The chip counts in these tests rest on this size: 600 high gives rows of about 96. A test
    // that needs a preference in place from the start sets it before this call.
    std::unique_ptr<MonthGrid> shownGrid() {
        auto grid = std::make_unique<MonthGrid>(context(), false);
        grid->resize(700, 600);
        grid->show();
        return grid;
    }

    // The order of these members matters: the preferences take their file from the folder and the
    // window manager takes the preferences, and members are built in the order they are declared.
    TempDir dir_;
    Preferences prefs_;
    WindowManager windows_;
    FakeMonthModel model_;
};

TEST_F(MonthWidgets, GridBuildsSixWeeksWithTodayAndTheShownMonth) {
    auto grid = shownGrid();
    const auto cells = grid->cells();
    ASSERT_EQ(cells.size(), 42u);
    EXPECT_EQ(cells.front()->day(), DayKey::from(2026, 11, 29)); // the Sunday before Tuesday 1 December
    EXPECT_FALSE(cells.front()->data().inMonth);
    DayCell* today = grid->cell(DayKey::from(2026, 12, 15));
    ASSERT_TRUE(today);
    EXPECT_TRUE(today->data().isToday);
    EXPECT_EQ(today->data().summary.count, 3);
    EXPECT_EQ(grid->cell(DayKey::from(2026, 12, 16))->data().summary.count, 0);
    // Rows of (600 - header) / 6 = ~96 points fit (96 - 24) / 17 = 4 chips: all three show.
    EXPECT_EQ(today->visibleChips().size(), 3u);
    prefs_.set(pref::maxEventsPerCell, 2);
    today = grid->cell(DayKey::from(2026, 12, 15));
    // With a limit of 2, one place goes to the "+N more" line, so three events give one chip and
    // two hidden.
    EXPECT_EQ(today->visibleChips().size(), 1u);
    EXPECT_EQ(today->hiddenCount(), 2);
}

TEST_F(MonthWidgets, BusyDayMakesChipsOnlyForWhatItShowsAndCountsTheRest) {
    const DayKey day = DayKey::from(2026, 12, 16);
    for (int i = 0; i < 300; ++i) {
        // Ids run from 100 to 399 while the hours cycle from 8 to 17, so from the eleventh event
        // on the list is not in time order. The check below expects chips in the list's order:
        // 100, 101, 102 and so on.
        model_.byDay[day].push_back(event(100 + i, day, "Busy " + std::to_string(i), 8 + i % 10));
    }
    // Compares the cell's own account of its chips with the widgets that exist, and returns how
    // many chip widgets were made, hidden ones included.
    const auto check = [&](DayCell* cell, int shown) -> int {
        SCOPED_TRACE(shown);
        const auto visible = cell->visibleChips();
        EXPECT_EQ(static_cast<int>(visible.size()), shown);
        // A lambda that returns a value can't use the ASSERT macros, so a wrong size doesn't stop
        // it. The smaller of the two counts keeps the loop from reading past the end.
        for (int i = 0; i < std::min(shown, static_cast<int>(visible.size())); ++i) {
            EXPECT_EQ(visible[static_cast<std::size_t>(i)]->instance().id, 100 + i);
            EXPECT_TRUE(visible[static_cast<std::size_t>(i)]->isVisible());
        }
        EXPECT_EQ(cell->hiddenCount(), 300 - shown);
        EXPECT_FALSE(cell->overflowRect().isEmpty());
        // Looks at the cell's children rather than its list of visible chips, so a chip that is
        // still showing but has dropped out of that list is counted too.
        const auto made = cell->findChildren<EventChip*>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_EQ(std::count_if(made.begin(), made.end(), [](EventChip* c) { return c->isVisible(); }),
                  shown);
        return static_cast<int>(made.size());
    };

    // No chip is cut at the cell's bottom: the last one shown ends above the "+N more" line,
    // which ends inside the cell.
    const auto fits = [](DayCell* cell) {
        const auto visible = cell->visibleChips();
        // Leaves just this lambda when it fails, which is enough to keep back() from being called
        // on an empty vector.
        ASSERT_FALSE(visible.empty());
        EXPECT_LE(visible.back()->geometry().bottom(), cell->overflowRect().top());
        EXPECT_LE(cell->overflowRect().bottom(), cell->height());
    };

    // Five asked for, in rows of about 96 points: the fifth place goes to "+N more" and the
    // fourth chip, which would cover that line, joins the hidden ones.
    prefs_.set(pref::maxEventsPerCell, 5);
    auto grid = shownGrid();
    DayCell* cell = grid->cell(day);
    EXPECT_EQ(check(cell, 3), 4); // widgets for the four chips the count offers, none for the 296 others
    fits(cell);
    EXPECT_TRUE(cell->accessibilityText().endsWith(QStringLiteral("300 events")));

    // Automatic: a taller grid shows more chips, reading more of the day than the grid handed in.
    prefs_.set(pref::maxEventsPerCell, 0);
    cell = grid->cell(day);
    // Taken before the grid grows: a higher count afterwards proves that the cell went back to the
    // model for more of the day instead of making do with what it was first given.
    const int summariesBefore = model_.summaries;
    grid->resize(700, 1800);
    const int tall = static_cast<int>(cell->visibleChips().size());
    ASSERT_GT(tall, 4);
    // One of the offered places stays with the "+N more" line, since 300 events don't fit even in
    // the tall rows.
    EXPECT_LE(tall, cell->data().maxChips - 1);
    check(cell, tall);
    fits(cell);
    EXPECT_GT(model_.summaries, summariesBefore);

    // Shorter again: fewer chips show, and "+N more" counts the rest.
    grid->resize(700, 600);
    const int shortShown = static_cast<int>(cell->visibleChips().size());
    ASSERT_LT(shortShown, tall);
    check(cell, shortShown);
    fits(cell);

    // At a text size of 150 % the chips are taller than the count assumes: still none is cut.
    prefs_.set(pref::fontScale, 1.5);
    // The height differs by one from the last resize because a widget resized to the size it
    // already has gets no resize event.
    grid->resize(700, 601);
    fits(grid->cell(day));
}

TEST_F(MonthWidgets, NewRevisionRefillsTheCellsWithNothingLeftOfTheOldOne) {
    auto grid = shownGrid();
    const DayKey busy = DayKey::from(2026, 12, 15);
    const DayKey quiet = DayKey::from(2026, 12, 16);
    // Kept to compare addresses: equal vectors mean the same widgets in the same order, not just
    // the same days.
    const std::vector<DayCell*> before = grid->cells();
    // Fewer chips where there were three, chips where there were none, then the next month.
    model_.byDay[busy] = {event(50, busy, "Standup", 9)};
    model_.byDay[quiet] = {event(51, quiet, "Dentist", 8), event(52, quiet, "Gym", 18)};
    // The test writes straight into the model's map, which tells no one. The grid learns of the
    // change through this call.
    model_.bumpRevision();
    EXPECT_EQ(grid->cells(), before); // refilled, not made anew

    const auto shows = [](DayCell* cell, const std::vector<std::string>& subjects) {
        SCOPED_TRACE(cell->accessibilityText().toStdString());
        std::vector<std::string> visible;
        // Goes through the child widgets and not visibleChips(), so a chip left showing from the
        // old revision makes the list too long. The accessible name is checked as well, because a
        // reused chip could keep its old one.
        for (EventChip* chip : cell->findChildren<EventChip*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (chip->isVisible()) {
                EXPECT_EQ(chip->day(), cell->day());
                EXPECT_TRUE(
                    chip->accessibleName().startsWith(QString::fromStdString(chip->instance().subject)));
                visible.push_back(chip->instance().subject);
            }
        }
        EXPECT_EQ(visible, subjects);
        EXPECT_EQ(cell->accessibleName(), cell->accessibilityText());
    };
    shows(grid->cell(busy), {"Standup"});
    EXPECT_TRUE(grid->cell(busy)->accessibleName().endsWith(QStringLiteral("1 event")));
    shows(grid->cell(quiet), {"Dentist", "Gym"});

    // January 2027 starts on a Friday, so the six weeks run from 27 December to 6 February. 15
    // December lies outside them, and cell() must then give null.
    model_.month_ = DayKey::from(2027, 1, 15).noonUTC();
    model_.bumpRevision();
    EXPECT_EQ(grid->cells(), before);
    EXPECT_FALSE(grid->cell(busy));
    const DayKey january = DayKey::from(2027, 1, 5);
    ASSERT_TRUE(grid->cell(january));
    EXPECT_TRUE(grid->cell(january)->data().inMonth);
    for (DayCell* cell : grid->cells()) {
        shows(cell, {});
    }
}

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    // Returns false so that the paint still reaches the widget. An entry appears with the first
    // paint, so contains() means "painted at least once".
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++painted[watched];
        }
        return false;
    }
    std::map<QObject*, int> painted;
};

TEST_F(MonthWidgets, ANewRevisionRepaintsOnlyTheDaysItChanged) {
    auto grid = shownGrid();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    // Paints from the first show must be done before the filters go in, or every cell would count
    // as repainted.
    QApplication::processEvents();
    PaintCounter counter;
    for (DayCell* cell : grid->cells()) {
        cell->installEventFilter(&counter);
    }
    const DayKey changed = DayKey::from(2026, 12, 16);
    model_.byDay[changed] = {event(51, changed, "Dentist", 8)};
    model_.bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return counter.painted.contains(grid->cell(changed)); }));
    // The wait above ends as soon as the changed cell is painted. This further round lets paints
    // queued for other cells arrive before the test claims there were none.
    QApplication::processEvents();
    for (DayCell* cell : grid->cells()) {
        // The comparison works both ways: the changed day must have been painted and the other 41
        // must not.
        EXPECT_EQ(counter.painted.contains(cell), cell->day() == changed) << cell->day().text();
    }
    EXPECT_EQ(grid->cell(changed)->data().summary.count, 1);
}

TEST_F(MonthWidgets, ClickOpensTheDayWindowAfterTheDoubleClickInterval) {
    auto grid = shownGrid();
    DayCell* cell = grid->cell(DayKey::from(2026, 12, 16));
    // The 16th has no events, so this point below the day number hits the cell itself and not a
    // chip.
    click(cell, QPointF(50, 70));
    EXPECT_FALSE(windows_.window(QStringLiteral("day"))); // still waiting for a second click
    ASSERT_TRUE(waitUntil([&] { return windows_.window(QStringLiteral("day")) != nullptr; }));
    EXPECT_TRUE(model_.newEvents.empty());
}

TEST_F(MonthWidgets, DoubleClickAsksForANewEventAndOpensNoDayWindow) {
    auto grid = shownGrid();
    doubleClick(grid->cell(DayKey::from(2026, 12, 16)), QPointF(50, 70));
    // Waits 200 ms past the double click interval, because a day window wrongly left pending by
    // the first click would open only then.
    settle(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    // Comparing the whole list also proves that a double click asks once, not once for each press.
    EXPECT_EQ(model_.newEvents, (std::vector<std::optional<DayKey>>{DayKey::from(2026, 12, 16)}));
    EXPECT_TRUE(hasKeyStarting(windows_, QStringLiteral("editor:-")));
    EXPECT_FALSE(windows_.window(QStringLiteral("day")));
}

TEST_F(MonthWidgets, DoubleClickWithTheSettingOffOpensNothing) {
    prefs_.set(pref::doubleClickToAdd, false);
    auto grid = shownGrid();
    doubleClick(grid->cell(DayKey::from(2026, 12, 16)), QPointF(50, 70));
    // That nothing opens can be judged only after the interval has passed. The empty key list then
    // rules out both the editor and a day window from the first click.
    settle(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    EXPECT_TRUE(model_.newEvents.empty());
    EXPECT_TRUE(windows_.windowKeys().isEmpty());
}

TEST_F(MonthWidgets, OverflowLineOpensTheDayAtOnce) {
    prefs_.set(pref::maxEventsPerCell, 2);
    auto grid = shownGrid();
    DayCell* cell = grid->cell(DayKey::from(2026, 12, 15));
    ASSERT_FALSE(cell->overflowRect().isEmpty());
    click(cell, cell->overflowRect().center());
    // Checked right after the click with no wait, unlike a click on the cell's empty part, which
    // is held back for a possible second click.
    EXPECT_TRUE(windows_.window(QStringLiteral("day")));
}

TEST_F(MonthWidgets, DroppedPayloadMovesTheEventToTheCellsDay) {
    // The payload's time is 86400 seconds after the epoch, so the shown month and the current time
    // move to January 1970 to keep source and target close together.
    model_.month_ = DayKey::from(1970, 1, 15).noonUTC();
    model_.now_ = model_.month_;
    auto grid = shownGrid();
    DayCell* cell = grid->cell(DayKey::from(1970, 1, 5));
    ASSERT_TRUE(cell);
    const auto drop = [&](const QString& text) {
        // The events keep a pointer to this data, so it has to outlive both. It does, because
        // sendEvent delivers before it returns.
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell, &enter);
        // Holds for all three texts, the malformed ones included: the cell accepts the drag on
        // entry and judges the payload at the drop.
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(cell->isDropTarget());
        QDropEvent dropEvent(QPointF(20, 20), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell, &dropEvent);
        EXPECT_FALSE(cell->isDropTarget());
        QApplication::processEvents();
    };
    drop(QStringLiteral("hbt-event:42|86400.0"));
    drop(QStringLiteral("hbt-event:42|86400|7")); // ignored
    drop(QStringLiteral("<script>"));             // ignored
    // Three drops leave one move. "42|86400.0" reads as event 42 starting at 86400 seconds, which
    // is 86,400,000 ms, and the target is the day of the cell and not a day from the payload.
    EXPECT_EQ(model_.moves, (std::vector<FakeMonthModel::Move>{
                                {42, instantFromMillis(86'400'000), DayKey::from(1970, 1, 5)}}));
}

TEST_F(MonthWidgets, ChipOpensItsEventAndCarriesThePayload) {
    auto grid = shownGrid();
    EventChip* chip = grid->cell(DayKey::from(2026, 12, 15))->visibleChips().front();
    EXPECT_EQ(chip->dragData(false)->text(), chipLogic::formatPayload(42, chip->instance().start));
    // The chip already exists when the setting changes, so dragData has to follow the current
    // value. From here on, false gives data without text and true still gives the payload.
    prefs_.set(pref::requireShiftForDragDrop, true);
    EXPECT_FALSE(chip->dragData(false)->hasText());
    EXPECT_TRUE(chip->dragData(true)->hasText());
    // The note comes from the stored event 42 and ends the tooltip unchanged, with its tags and
    // "&" as plain characters.
    EXPECT_TRUE(chip->tooltipText().endsWith(QStringLiteral("<b>agenda</b> & notes")));
    click(chip, QPointF(10, 5));
    EXPECT_TRUE(windows_.window(QStringLiteral("editor:42")));
    EXPECT_FALSE(windows_.window(QStringLiteral("day"))); // the chip's click is not the cell's
}

TEST_F(MonthWidgets, RebuildReplacesABusyCellAndKeepsItUntilItsClickIsDone) {
    auto grid = shownGrid();
    // A QPointer turns null when its widget is deleted, which lets the test ask whether the old
    // cell still exists without touching freed memory.
    QPointer<DayCell> cell = grid->cell(DayKey::from(2026, 12, 16));
    click(cell, QPointF(50, 70));
    model_.bumpRevision(); // a reload lands while the click waits
    // Carries out pending deleteLater calls at once. A cell handed over for deletion by the reload
    // would be gone after this line, so the next check proves it was held back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->isVisible());
    // The grid already shows a new cell for the day while the old one, hidden, waits for its click
    // to finish.
    EXPECT_NE(grid->cell(DayKey::from(2026, 12, 16)), cell.data());
    ASSERT_TRUE(waitUntil([&] { return windows_.window(QStringLiteral("day")) != nullptr; }));
    // Once the click has opened the day window, nothing holds the old cell any more and it must be
    // deleted, or each such reload would leave a hidden widget behind.
    ASSERT_TRUE(waitUntil([&] { return cell.isNull(); }));
    // An idle cell is refilled in place.
    QPointer<DayCell> idle = grid->cell(DayKey::from(2026, 12, 17));
    model_.bumpRevision();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(idle);
    EXPECT_EQ(grid->cell(DayKey::from(2026, 12, 17)), idle.data());
    EXPECT_TRUE(idle->isVisible());
}

TEST_F(MonthWidgets, LockShutsTheGridButNotTheLockButton) {
    MonthWindowView view(context());
    view.resize(850, 700);
    view.show();
    QApplication::processEvents();
    DayCell* cell = view.grid()->cell(DayKey::from(2026, 12, 16));
    // Worked out once, before locking, so the same spot of the window is tested unlocked, locked
    // and unlocked again.
    const QPoint inCell = cell->mapTo(&view, QPoint(40, 60));
    EXPECT_EQ(view.childAt(inCell), cell);

    ToolbarButton* lock = view.toolbar()->lockButton();
    ASSERT_TRUE(lock);
    lock->click();
    EXPECT_TRUE(prefs_.get(pref::locked));
    EXPECT_TRUE(view.grid()->isLocked());
    // Hit testing passes the grid by: no click, hover or drop reaches a cell.
    const QWidget* hit = view.childAt(inCell);
    // The hit may be nothing or some widget behind the grid. What counts is that it is neither the
    // grid's child nor one further down.
    EXPECT_TRUE(hit == nullptr || !view.grid()->isAncestorOf(hit));
    EXPECT_FALSE(cell->acceptDrops());
    EXPECT_FALSE(view.toolbar()->button(QStringLiteral("chevron.left"))->isEnabled());
    EXPECT_FALSE(view.toolbar()->button(QStringLiteral("plus"))->isEnabled());
    // The button is asked for again after each click instead of reusing the first pointer, so the
    // test doesn't depend on the toolbar keeping the same widget.
    EXPECT_EQ(view.toolbar()->lockButton()->symbol(), QStringLiteral("lock.fill"));
    EXPECT_EQ(view.toolbar()->lockButton()->toolTip(), QStringLiteral("Unlock the calendar"));
    EXPECT_EQ(view.toolbar()->lockButton()->accessibleName(), QStringLiteral("Unlock"));

    view.toolbar()->lockButton()->click();
    EXPECT_FALSE(prefs_.get(pref::locked));
    EXPECT_EQ(view.childAt(inCell), cell);
    EXPECT_TRUE(view.toolbar()->button(QStringLiteral("chevron.left"))->isEnabled());
    // Two clicks on the lock, two notifications: locking and unlocking each tell the model's
    // listeners once.
    EXPECT_EQ(model_.notifications, 2);
}

// While the model is still making the shown days' rows (a month far from today, a first start)
// the toolbar says so, in both arrangements; the next reload that has them all takes it away.
TEST_F(MonthWidgets, TheToolbarSaysWhileTheMonthIsLoading) {
    MonthWindowView view(context());
    // 900 gives the full arrangement and 420 the compact one. The same view is resized, so the
    // second pass also covers a toolbar that has switched.
    for (const int width : {900, 420}) {
        view.resize(width, 600);
        view.show();
        QApplication::processEvents();
        SCOPED_TRACE(width);
        MonthToolbar* toolbar = view.toolbar();
        EXPECT_FALSE(toolbar->showsLoading());
        model_.loading_ = true;
        model_.bumpRevision();
        EXPECT_TRUE(toolbar->showsLoading());
        // The loading sign comes beside the month's name and doesn't replace it.
        EXPECT_EQ(toolbar->title(), QStringLiteral("December 2026"));
        model_.loading_ = false;
        model_.bumpRevision();
        EXPECT_FALSE(toolbar->showsLoading());
    }
}

TEST_F(MonthWidgets, ToolbarActionsAndArrangements) {
    MonthWindowView view(context());
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    MonthToolbar* toolbar = view.toolbar();
    EXPECT_EQ(toolbar->currentArrangement(), toolbarLogic::Arrangement::full);
    EXPECT_EQ(toolbar->title(), QStringLiteral("December 2026"));
    EXPECT_EQ(toolbar->button(QStringLiteral("plus"))->toolTip(), QStringLiteral("Add an event (Ctrl+N)"));

    toolbar->button(QStringLiteral("chevron.left"))->click();
    toolbar->button(QStringLiteral("chevron.right"))->click();
    EXPECT_EQ(model_.shifts, (std::vector<int>{-1, 1}));
    // Moves the model far from the current day first, so that the Today button has something to
    // undo.
    model_.month_ = DayKey::from(2027, 5, 3).noonUTC();
    toolbar->button(QStringLiteral("Today"))->click();
    EXPECT_EQ(DayKey::utc(model_.month_), DayKey::from(2026, 12, 15));
    // The two arrow clicks before this added no reload of their own to the count: the single one
    // belongs to Today.
    EXPECT_EQ(model_.reloads, 1);
    EXPECT_TRUE(model_.rebuilds.empty()); // Today only reloads

    // A stored theme that names none still has a next step, so the button can't get stuck on a bad
    // value.
    prefs_.set(pref::theme, QStringLiteral("bogus"));
    toolbar->button(QStringLiteral("circle.lefthalf.filled"))->click();
    EXPECT_EQ(prefs_.get(pref::theme), QStringLiteral("highContrastLight"));

    // The index holds the holidays either way: the switch redraws at once, with no rebuild.
    toolbar->button(QStringLiteral("flag.fill"))->click();
    EXPECT_FALSE(prefs_.get(pref::showHolidays));
    EXPECT_TRUE(model_.rebuilds.empty());
    EXPECT_EQ(model_.reloads, 2);
    // Buttons are looked up by their current symbol, so finding "flag" proves that the icon
    // changed with the setting.
    EXPECT_TRUE(toolbar->button(QStringLiteral("flag")));

    toolbar->button(QStringLiteral("checkmark.circle"))->click();
    EXPECT_EQ(toolbar->button(QStringLiteral("checkmark.circle.badge.xmark"))->toolTip(),
              QStringLiteral("Show completed events"));

    model_.due = true;
    model_.notifyChanged();
    EXPECT_TRUE(toolbar->button(QStringLiteral("bell.badge.fill")));

    EXPECT_FALSE(toolbar->badge()->isVisible());
    // The badge shows while a shift is stored. Clicking it empties the preference and must also
    // apply the zone and ask for a rebuild, since the change moves event times, unlike the holiday
    // switch above.
    prefs_.set(pref::timeZoneShift, QStringLiteral("Europe/Paris"));
    EXPECT_TRUE(toolbar->badge()->isVisible());
    toolbar->badge()->click();
    EXPECT_TRUE(prefs_.get(pref::timeZoneShift).isEmpty());
    EXPECT_EQ(model_.zoneApplications, 1);
    EXPECT_EQ(model_.rebuilds.back(), true);
    EXPECT_FALSE(toolbar->badge()->isVisible());

    view.resize(420, 440);
    QApplication::processEvents();
    EXPECT_EQ(toolbar->currentArrangement(), toolbarLogic::Arrangement::compact);
    EXPECT_TRUE(toolbar->button(QStringLiteral("plus")));
    EXPECT_TRUE(toolbar->button(QStringLiteral("plus"))->toolTip().isEmpty());
    EXPECT_FALSE(toolbar->button(QStringLiteral("magnifyingglass")));
    EXPECT_FALSE(toolbar->button(QStringLiteral("gearshape")));
    EXPECT_TRUE(toolbar->button(QStringLiteral("ellipsis.circle")));
}

// At the panel's narrowest the title shortens instead of running under the buttons.
TEST_F(MonthWidgets, TitleIsNotCoveredByTheButtonsAtTheNarrowestPanel) {
    // September is a long name and May a short one. The case with a shift adds the badge, which
    // takes room from the title.
    struct Case {
        DayKey month;
        QString zoneShift;
    };
    const Case cases[] = {
        {DayKey::from(2026, 9, 10), QString()},
        {DayKey::from(2026, 9, 10), QStringLiteral("Europe/Paris")},
        {DayKey::from(2026, 5, 10), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month.year() * 100 + c.month.month());
        model_.month_ = c.month.noonUTC();
        prefs_.set(pref::timeZoneShift, c.zoneShift);
        // Built anew for each case, after the month and the shift are set, so its first layout
        // already has to cope with them.
        MonthWindowView view(context());
        view.resize(360, 440);
        view.show();
        QApplication::processEvents();
        MonthToolbar* toolbar = view.toolbar();
        ElidedLabel* title = nullptr;
        // The toolbar may hold more than one such label, so the test picks the one on screen.
        for (ElidedLabel* label : toolbar->findChildren<ElidedLabel*>()) {
            if (label->isVisible()) {
                title = label;
            }
        }
        ASSERT_TRUE(title);
        // text() must still give the full title, even when the label has room to paint only a
        // shortened one.
        EXPECT_EQ(title->text(), toolbar->title());
        // Set this variable to an existing folder to keep the pictures for viewing, for example
        // panel-360-9-shifted.png. Without it nothing is written.
        if (const QString out = qEnvironmentVariable("HBT_TEST_RENDERS"); !out.isEmpty()) {
            view.grab().save(out + QStringLiteral("/panel-360-%1%2.png")
                                       .arg(c.month.month())
                                       .arg(c.zoneShift.isEmpty() ? QString() : QStringLiteral("-shifted")));
        }
        const QRect titleRect(title->mapTo(toolbar, QPoint(0, 0)), title->size());
        EXPECT_GT(titleRect.width(), 0);
        for (QAbstractButton* button : toolbar->findChildren<QAbstractButton*>()) {
            // The badge is left out of these checks, so they say nothing about its place or width.
            if (button->isVisible() && button != toolbar->badge()) {
                const QRect buttonRect(button->mapTo(toolbar, QPoint(0, 0)), button->size());
                EXPECT_FALSE(titleRect.intersects(buttonRect)) << button->text().toStdString();
                EXPECT_LE(buttonRect.right(), toolbar->width()) << button->text().toStdString();
                // Keeps the layout from making room for the title by squeezing buttons below the
                // width they ask for.
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
    }
}

TEST_F(MonthWidgets, SideMonthsShowTheNeighboursAndOpenTheirDays) {
    prefs_.set(pref::showSideMonths, true);
    model_.month_ = DayKey::from(2027, 1, 10).noonUTC();
    MonthWindowView view(context());
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    ASSERT_TRUE(view.sideColumn()->isVisible());
    // January is chosen because its neighbours lie in two different years.
    EXPECT_EQ(view.previousMonth()->title(), QStringLiteral("December 2026"));
    EXPECT_EQ(view.nextMonth()->title(), QStringLiteral("February 2027"));
    click(view.previousMonth(), view.previousMonth()->dayRect(24).center());
    EXPECT_TRUE(windows_.window(QStringLiteral("day")));

    model_.isKey = false;
    prefs_.set(pref::theme, QStringLiteral("highContrastLight"));
    // With the opacity preference untouched, a panel that isn't key falls back to 0.7 in this
    // theme. A value the user sets wins over that, even one as faint as 0.05.
    EXPECT_DOUBLE_EQ(view.previousMonth()->contentOpacity(), 0.7);
    prefs_.set(pref::inactiveOpacity, 0.05);
    EXPECT_DOUBLE_EQ(view.previousMonth()->contentOpacity(), 0.05);
}

// ---- Renders -------------------------------------------------------------------------------------

class MonthRender : public MonthWidgets {
protected:
    // The panel with the month view over a mid-grey desktop, as the user sees it.
    QImage render(const QString& theme, bool key) {
        prefs_.set(pref::theme, theme);
        model_.isKey = key;
        // The offscreen platform never makes the panel the active window, so its background
        // stands in for a key panel's at full opacity.
        prefs_.set(pref::inactiveOpacity, key ? 1.0 : -1.0);
        PinnedPanel panel(prefs_);
        auto* view = new MonthWindowView(context());
        panel.setContent(view);
        panel.resize(850, 700);
        panel.show();
        QApplication::processEvents();
        QImage image(panel.size(), QImage::Format_ARGB32);
        image.fill(QColor(128, 128, 128));
        QPainter painter(&image);
        panel.render(&painter);
        // Painting has to be finished before the image is returned and its pixels are read.
        painter.end();
        // The number's box is 22 by 20 and starts 3 points in from the cell's corner, so its
        // centre lies at (14, 13). The points are stored in panel coordinates because the panel is
        // gone once this method returns.
        todayCircle_ = view->grid()->cell(DayKey::from(2026, 12, 15))->mapTo(&panel, QPoint(3 + 11, 3 + 10));
        const DayCell* empty = view->grid()->cell(DayKey::from(2026, 12, 16));
        // Twelve points in from the bottom right corner of a day without events, clear of its
        // number, so the pixel there is pure background.
        emptyCellPoint_ = empty->mapTo(&panel, QPoint(empty->width() - 12, empty->height() - 12));
        // The 9th is in the shown month, has no events and isn't today, so its number is drawn in
        // the ordinary style.
        const DayCell* plain = view->grid()->cell(DayKey::from(2026, 12, 9));
        plainNumber_ = plain->mapTo(&panel, QPoint(3, 3));
        return image;
    }

    // The brightest pixel of the day number's box of an ordinary day.
    int numberBrightness(const QImage& image) const {
        // The maximum finds the strokes of light digits on a dark cell wherever they fall in the
        // box, so the test needn't know the digit's shape.
        int best = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 22; ++x) {
                best = std::max(best, qGray(image.pixel(plainNumber_ + QPoint(x, y))));
            }
        }
        return best;
    }

    QPoint todayCircle_;
    QPoint emptyCellPoint_;
    QPoint plainNumber_;
};

TEST_F(MonthRender, TodaysNumberSitsOnTheAccentCircle) {
    const QImage image = render(QStringLiteral("darkTransparent"), true);
    image.save(QString::fromStdString(dir_.file("month.png")));
    // The circle's edge around the number is the accent colour.
    const QColor accent = monthLogic::accent();
    // Seven points left of the centre is still inside the circle but beside the digits, so the
    // colour read is the fill and not the text.
    const QColor left = image.pixelColor(todayCircle_ + QPoint(-7, 0));
    EXPECT_NEAR(left.red(), accent.red(), 8);
    EXPECT_NEAR(left.green(), accent.green(), 8);
    EXPECT_NEAR(left.blue(), accent.blue(), 8);
}

TEST_F(MonthRender, InactivePanelIsDimmerButTodayStaysBright) {
    const QImage active = render(QStringLiteral("dark"), true);
    // The second render overwrites the stored points. Window size and month are the same both
    // times, so they fit the first image as well.
    const QImage inactive = render(QStringLiteral("dark"), false);
    // Day numbers fade to 0.5 over the panel's grey.
    EXPECT_LT(numberBrightness(inactive) + 40, numberBrightness(active));
    // Today's cell stays at 0.8 or more: its circle keeps most of its colour.
    const QColor circle = inactive.pixelColor(todayCircle_ + QPoint(-7, 0));
    EXPECT_GT(circle.blue(), 200);
}

TEST_F(MonthRender, HighContrastLightIsAWhitePage) {
    const QImage image = render(QStringLiteral("highContrastLight"), true);
    // An exact match, with no tolerance: if the page were even slightly see-through, the grey of
    // 128 painted beneath it would darken this pixel.
    EXPECT_EQ(image.pixelColor(emptyCellPoint_), QColor(Qt::white));
    // Black day numbers.
    int darkest = 255;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 22; ++x) {
            darkest = std::min(darkest, qGray(image.pixel(plainNumber_ + QPoint(x, y))));
        }
    }
    EXPECT_LT(darkest, 40);
}

} // namespace
} // namespace harbinet::test
