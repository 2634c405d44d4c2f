// Guards the three list windows as the window manager opens them: each key gets its view,
// Open and a search result reach the editor window, the empty state sits in the centre of a
// tall window; and renders them for a look by eye (HARBINET_RENDER_DIR).
#include "App/Shell/SecondaryWindow.h"
#include "App/Shell/WindowManager.h"
#include "Features/Lists/AlarmListView.h"
#include "Features/Lists/ListWindows.h"
#include "Features/Lists/RestoreDeletedView.h"
#include "Features/Lists/SearchView.h"
#include "ListsFixture.h"
#include "QtSupport/WidgetInput.h"

#include "App/Preferences/PreferenceKeys.h"

#include <QApplication>
#include <QDialog>
#include <functional>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

struct ListWindows : testing::Test, ListsFixture {
    ListWindows() {
        manager.setEventLookup([this](std::int64_t id) { return store().event(id); });
        registerListWindows(manager, *model, *alarms);
    }
    ~ListWindows() override {
        for (const QString& key : manager.windowKeys()) {
            manager.window(key)->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class View> View* content(const QString& key) {
        auto* window = qobject_cast<SecondaryWindow*>(manager.window(key));
        return window != nullptr ? qobject_cast<View*>(window->content()) : nullptr;
    }
    WindowManager manager{preferences};
};

TEST_F(ListWindows, EachKeyHostsItsListAndOpenReachesTheEditor) {
    const std::int64_t id = add("Dentist", local(20, 14), 60);
    rebuild(); // the scheduler may open the Alarms window itself; it records instead
    manager.showAlarms();
    auto* alarmsView = content<AlarmListView>("alarms");
    ASSERT_NE(alarmsView, nullptr);
    EXPECT_EQ(alarmsView->minutes(), 15);
    click(*listedRows(*alarmsView).at(0), "open");
    EXPECT_TRUE(manager.windowKeys().contains(QStringLiteral("editor:%1").arg(id)));

    manager.showSearch();
    auto* search = content<SearchView>("search");
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->text().isEmpty());

    store().softDelete(id);
    manager.showRestoreDeleted();
    auto* restore = content<RestoreDeletedView>("restore");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->items().size(), 1u); // read when shown
}

// Esc closes the list windows as it closes a dialog; a field that takes Esc keeps it.
TEST_F(ListWindows, EscClosesTheListWindows) {
    const std::vector<std::pair<QString, std::function<void()>>> windows{
        {QStringLiteral("search"), [this] { manager.showSearch(); }},
        {QStringLiteral("alarms"), [this] { manager.showAlarms(); }},
        {QStringLiteral("restore"), [this] { manager.showRestoreDeleted(); }},
    };
    for (const auto& [key, show] : windows) {
        show();
        QWidget* window = manager.window(key);
        ASSERT_NE(window, nullptr) << key.toStdString();
        QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
        pressKey(target, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(manager.windowKeys().contains(key)) << key.toStdString();
    }
}

// Alarms coming due open the window without taking the keyboard from where the user types. Kept
// above the others, it steps down while an application-modal dialog (printing, a question)
// blocks it, so the dialog is never hidden behind it, and comes back up after. The last alarm
// answered closes it; opened with nothing due, it says so and stays.
TEST_F(ListWindows, AlarmsWindowLeavesTheKeyboardNeverCoversAModalDialogAndClosesWhenDone) {
    add("Dentist", local(20, 14), 60);
    rebuild();
    preferences.set(pref::alarmWindowOnTop, true);
    manager.showAlarms(false);
    QWidget* window = manager.window("alarms");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());
    dialog.hide();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());

    click(*listedRows(*content<AlarmListView>("alarms")).at(0), "dismiss");
    EXPECT_FALSE(manager.windowKeys().contains(QStringLiteral("alarms")));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    manager.showAlarms();
    ASSERT_NE(content<AlarmListView>("alarms"), nullptr);
    EXPECT_NE(shownEmptyState(*content<AlarmListView>("alarms")), nullptr);
    EXPECT_TRUE(manager.window("alarms")->isVisible());
    EXPECT_FALSE(manager.window("alarms")->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(ListWindows, TheEmptyStateSitsInTheMiddleOfATallWindow) {
    manager.showRestoreDeleted();
    QWidget* window = manager.window("restore");
    window->resize(520, 900);
    QApplication::processEvents();
    auto* empty = shownEmptyState(*window);
    ASSERT_NE(empty, nullptr);
    auto* symbol = empty->findChild<QLabel*>("symbol");
    auto* text = empty->findChild<QLabel*>("text");
    const QPoint symbolCentre = symbol->mapTo(window, symbol->contentsRect().center());
    const QPoint textTop = text->mapTo(window, QPoint(0, 0));
    EXPECT_NEAR(symbolCentre.x(), window->width() / 2, 2);
    // The pair is centred in the space under the 24-point inset.
    EXPECT_GT(symbolCentre.y(), 24 + (window->height() - 24) / 2 - 60);
    EXPECT_LT(textTop.y(), 24 + (window->height() - 24) / 2 + 60);

    // The symbol is drawn: some pixels around its centre are not the background.
    const QImage image = render(*window, QStringLiteral("restore-empty"));
    const QRgb background = image.pixel(5, window->height() / 2);
    int inked = 0;
    for (int dx = -20; dx <= 20; ++dx) {
        for (int dy = -20; dy <= 20; ++dy) {
            inked += image.pixel(symbolCentre + QPoint(dx, dy)) != background ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 20);
}

TEST_F(ListWindows, RendersOfPopulatedWindows) {
    const std::int64_t dentist = add("Dentist", local(20, 14), 60);
    CalendarEvent withPlace = *store().event(dentist);
    withPlace.location = "Room 4";
    store().save(withPlace);
    add("Call Anna about the quarterly budget review", local(20, 13, 30), 60);
    rebuild();
    manager.showAlarms();
    QApplication::processEvents();
    render(*manager.window("alarms"), QStringLiteral("alarms"));

    CalendarEvent series("Team sync", local(4, 10), local(4, 11), false);
    series.rrule = "FREQ=WEEKLY";
    series.location = "Room 4";
    store().save(series);
    store().save(CalendarEvent("Team offsite", DayKey::from(2024, 3, 5).noonUTC(),
                               DayKey::from(2024, 3, 5).noonUTC(), true));
    manager.showSearch();
    content<SearchView>("search")->setText(QStringLiteral("team"));
    QApplication::processEvents();
    render(*manager.window("search"), QStringLiteral("search"));
    content<SearchView>("search")->setText(QStringLiteral("zq"));
    QApplication::processEvents();
    render(*manager.window("search"), QStringLiteral("search-none"));

    store().softDelete(dentist);
    manager.showRestoreDeleted();
    QApplication::processEvents();
    render(*manager.window("restore"), QStringLiteral("restore"));

    manager.window("alarms")->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alarms->dismissAll();
    manager.showAlarms();
    QApplication::processEvents();
    const QImage empty = render(*manager.window("alarms"), QStringLiteral("alarms-empty"));
    EXPECT_FALSE(empty.isNull());
}

} // namespace
} // namespace harbinet::test
