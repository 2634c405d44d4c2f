// The window manager: window keys, titles and sizes, one window per key, closing, frames.
#include "App/Preferences/PreferenceKeys.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Shell/SecondaryWindow.h"
#include "ShellFixture.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <vector>

namespace harbinet {
namespace {

using test::ShellFixture;

CalendarEvent storedEvent(std::int64_t id) {
    CalendarEvent event;
    event.autoid = id;
    event.subject = "Dentist";
    return event;
}

class WindowManagerTest : public ShellFixture {
protected:
    WindowManagerTest() {
        manager_->setClock([this] { return now_; });
        for (WindowKind kind :
             {WindowKind::alarms, WindowKind::editor, WindowKind::eventCard, WindowKind::search,
              WindowKind::restoreDeleted, WindowKind::settings, WindowKind::day}) {
            manager_->setContentFactory(kind, [this](const WindowContent& content) {
                built_.push_back(content);
                return new QWidget;
            });
        }
    }

    SecondaryWindow* window(const QString& key) const {
        return qobject_cast<SecondaryWindow*>(manager_->window(key));
    }

    Instant now_ = instantFromMillis(1'700'000'000'123);
    std::vector<WindowContent> built_;
};

TEST_F(WindowManagerTest, EveryWindowHasItsKeyTitleAndSize) {
    const struct {
        std::function<void(WindowManager&)> show;
        QString key;
        QString title;
        QSize size;
    } cases[] = {
        {[](WindowManager& m) { m.showAlarms(); }, "alarms", "Alarms", {460, 360}},
        {[](WindowManager& m) { m.showEditor(storedEvent(42), std::nullopt); },
         "editor:42",
         "Event",
         {520, 680}},
        {[](WindowManager& m) { m.showEditor(CalendarEvent{}, std::nullopt); },
         "editor:-1700000000123",
         "New Event",
         {520, 680}},
        {[](WindowManager& m) { m.showSearch(); }, "search", "Search", {520, 520}},
        {[](WindowManager& m) { m.showRestoreDeleted(); }, "restore", "Restore Deleted", {520, 520}},
        {[](WindowManager& m) { m.showSettings(); }, "settings", "Harbinet Settings", {660, 560}},
        {[](WindowManager& m) { m.showDay(DayKey::from(2024, 3, 15)); },
         "day",
         "Day: Friday, March 15, 2024",
         {520, 640}},
    };
    for (const auto& c : cases) {
        c.show(*manager_);
        SecondaryWindow* w = window(c.key);
        ASSERT_NE(w, nullptr) << c.key.toStdString();
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(w->size(), c.size) << c.key.toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(built_.back().key, c.key);
    }
    EXPECT_EQ(manager_->windowKeys().size(), 7);
    EXPECT_EQ(built_.at(0).rescheduleMinutes, 15);
}

TEST_F(WindowManagerTest, FrameNamesStopAtTheFirstColon) {
    EXPECT_EQ(WindowManager::autosaveName("editor:42"), "HBT-editor");
    EXPECT_EQ(WindowManager::autosaveName("editor:-1700000000123"), "HBT-editor");
    EXPECT_EQ(WindowManager::autosaveName("view:0"), "HBT-view");
    EXPECT_EQ(WindowManager::autosaveName("search"), "HBT-search");
    EXPECT_EQ(WindowManager::autosaveName("a:b:c"), "HBT-a");
}

TEST_F(WindowManagerTest, ASecondRequestBringsTheSameWindowForward) {
    manager_->showSearch();
    QWidget* first = manager_->window("search");
    first->hide();
    manager_->showSearch();
    EXPECT_EQ(manager_->window("search"), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(built_.size(), 1u);
}

TEST_F(WindowManagerTest, ASecondEditorRequestKeepsTheFirstOccurrence) {
    manager_->showEditor(storedEvent(7), instantFromMillis(1000));
    manager_->showEditor(storedEvent(7), instantFromMillis(2000));
    ASSERT_EQ(built_.size(), 1u);
    EXPECT_EQ(built_[0].instanceStart, instantFromMillis(1000));
    EXPECT_EQ(manager_->windowKeys(), QStringList{"editor:7"});
}

TEST_F(WindowManagerTest, NewEventsAlwaysGetWindowsOfTheirOwn) {
    // Both within the same millisecond.
    manager_->showEditor(CalendarEvent{}, std::nullopt);
    manager_->showEditor(CalendarEvent{}, std::nullopt);
    const QStringList keys = manager_->windowKeys();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_NE(keys[0], keys[1]);
    for (const QString& key : keys) {
        EXPECT_TRUE(key.startsWith("editor:-")) << key.toStdString();
    }
}

TEST_F(WindowManagerTest, AClosedWindowIsDroppedAndBuiltAfresh) {
    manager_->showRestoreDeleted();
    QPointer<QWidget> first = manager_->window("restore");
    first->close();
    EXPECT_EQ(manager_->window("restore"), nullptr);
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    manager_->showRestoreDeleted();
    EXPECT_NE(manager_->window("restore"), nullptr);
    EXPECT_EQ(built_.size(), 2u);
}

TEST_F(WindowManagerTest, AViewMayCloseItsOwnWindowFromItsClickHandler) {
    QPointer<QPushButton> button;
    manager_->setContentFactory(WindowKind::search, [&](const WindowContent& content) {
        auto* b = new QPushButton("Close");
        QObject::connect(b, &QPushButton::clicked, b, [this, b, key = content.key] {
            manager_->window(key)->close();
            b->setText("Closed"); // still alive: the window goes later
        });
        button = b;
        return b;
    });
    manager_->showSearch();
    button->click();
    EXPECT_EQ(manager_->window("search"), nullptr);
    EXPECT_EQ(button->text(), "Closed");
    flushDeletes();
    EXPECT_TRUE(button.isNull());
}

TEST_F(WindowManagerTest, WithoutAFactoryAWindowHostsAnEmptyPlaceholder) {
    WindowManager bare(prefs_);
    bare.showSearch();
    auto* w = qobject_cast<SecondaryWindow*>(bare.window("search"));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->content(), nullptr);
    EXPECT_TRUE(w->content()->children().isEmpty());
}

TEST_F(WindowManagerTest, FramesAreRememberedUnderTheirName) {
    manager_->showSearch();
    manager_->window("search")->move(20, 30);
    manager_->window("search")->close();
    EXPECT_FALSE(prefs_.value("HBT-search").toByteArray().isEmpty());
    manager_->showSearch();
    EXPECT_EQ(manager_->window("search")->pos(), QPoint(20, 30));
}

TEST_F(WindowManagerTest, OnlyTheFirstOpenEditorHoldsTheEditorFrame) {
    manager_->showEditor(storedEvent(1), std::nullopt);
    manager_->window("editor:1")->move(20, 30);
    manager_->window("editor:1")->close();

    manager_->showEditor(storedEvent(1), std::nullopt);
    EXPECT_EQ(manager_->window("editor:1")->pos(), QPoint(20, 30));
    manager_->showEditor(storedEvent(2), std::nullopt);
    QWidget* second = manager_->window("editor:2");
    EXPECT_NE(second->pos(), QPoint(20, 30)); // centred instead
    second->move(60, 10);
    second->close();
    manager_->window("editor:1")->close();

    manager_->showEditor(storedEvent(3), std::nullopt);
    EXPECT_EQ(manager_->window("editor:3")->pos(), QPoint(20, 30));
}

TEST_F(WindowManagerTest, ANewWindowWithoutAFrameIsCentred) {
    manager_->showSearch();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centre = manager_->window("search")->frameGeometry().center();
    // Within a few pixels: the platform may add a frame margin after the window is placed.
    EXPECT_LE((centre - area.center()).manhattanLength(), 8);
    EXPECT_NE(manager_->window("search")->pos(), QPoint(0, 0));
}

TEST_F(WindowManagerTest, ShowDayAlwaysReplacesTheDayWindow) {
    manager_->showDay(DayKey::from(2024, 3, 15));
    QPointer<QWidget> first = manager_->window("day");
    manager_->showDay(DayKey::from(2024, 3, 16));
    ASSERT_NE(manager_->window("day"), nullptr);
    EXPECT_NE(manager_->window("day"), first.data());
    EXPECT_EQ(manager_->window("day")->windowTitle(), "Day: Saturday, March 16, 2024");
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    QPointer<QWidget> second = manager_->window("day");
    manager_->showDay(DayKey::from(2024, 3, 16));
    EXPECT_NE(manager_->window("day"), second.data());
    EXPECT_EQ(manager_->windowKeys(), QStringList{"day"});
    ASSERT_EQ(built_.size(), 3u);
    EXPECT_EQ(built_[2].day, DayKey::from(2024, 3, 16));
}

TEST_F(WindowManagerTest, OpeningAnInstance) {
    manager_->setEventLookup([](std::int64_t id) -> std::optional<CalendarEvent> {
        if (id == 7) {
            return storedEvent(7);
        }
        return std::nullopt;
    });
    EventInstance instance;
    instance.eventId = 7;
    instance.start = instantFromMillis(5000);

    EventInstance holiday = instance;
    holiday.isHoliday = true;
    manager_->showEditor(holiday);
    EventInstance gone = instance;
    gone.eventId = 8;
    manager_->showEditor(gone);
    EXPECT_TRUE(manager_->windowKeys().isEmpty());

    manager_->showEditor(instance);
    ASSERT_NE(manager_->window("editor:7"), nullptr);
    EXPECT_EQ(built_.back().instanceStart, instantFromMillis(5000));

    prefs_.set(pref::openViewOnSelection, true);
    manager_->showEditor(instance);
    QWidget* card = manager_->window("view:7");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->windowTitle(), "Event");
    EXPECT_EQ(card->size(), QSize(440, 380));
    EXPECT_EQ(built_.back().kind, WindowKind::eventCard);
    EXPECT_EQ(built_.back().instanceStart, instantFromMillis(5000));
}

TEST_F(WindowManagerTest, SettingsTabs) {
    std::vector<SettingsTab> selected;
    QObject::connect(manager_.get(), &WindowManager::settingsTabSelected,
                     [&](SettingsTab tab) { selected.push_back(tab); });
    manager_->showSettings();
    EXPECT_EQ(built_.back().settingsTab, SettingsTab::general);
    manager_->showSettings(SettingsTab::alarms);
    EXPECT_EQ(selected, std::vector<SettingsTab>{SettingsTab::alarms});
    manager_->showSettings();
    EXPECT_EQ(selected.size(), 1u); // no tab: the open window keeps its tab
    EXPECT_EQ(built_.size(), 1u);

    manager_->window("settings")->close();
    manager_->showSettings(); // a new window opens on the tab last asked for
    EXPECT_EQ(built_.back().settingsTab, SettingsTab::alarms);
    manager_->window("settings")->close();
    manager_->showSettings(SettingsTab::accounts);
    EXPECT_EQ(built_.back().settingsTab, SettingsTab::accounts);
    EXPECT_EQ(selected.back(), SettingsTab::accounts); // told to a new window too
}

TEST_F(WindowManagerTest, AlarmsWindowLevelAndSound) {
    int sounds = 0;
    manager_->setAlarmSound([&] { ++sounds; });
    prefs_.set(pref::alarmWindowOnTop, false);
    manager_->showAlarms();
    manager_->showAlarms();
    EXPECT_EQ(sounds, 2); // every call, also for the open window
    prefs_.set(pref::alarmWindowOnTop, true);
    manager_->showAlarms();
    EXPECT_FALSE(manager_->window("alarms")->windowFlags() & Qt::WindowStaysOnTopHint);
    manager_->window("alarms")->close();
    manager_->showAlarms();
    EXPECT_TRUE(manager_->window("alarms")->windowFlags() & Qt::WindowStaysOnTopHint);

    prefs_.set(pref::alarmSound, false);
    manager_->showAlarms();
    EXPECT_EQ(sounds, 4);
}

TEST_F(WindowManagerTest, ShowAndHideTheCalendar) {
    std::vector<bool> notified;
    QObject::connect(manager_.get(), &WindowManager::calendarShowingChanged,
                     [&](bool showing) { notified.push_back(showing); });
    manager_->hideCalendar(); // before the panel exists
    EXPECT_EQ(manager_->panel(), nullptr);
    EXPECT_FALSE(prefs_.get(pref::calendarShowing));

    manager_->showCalendar();
    PinnedPanel* panel = manager_->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(prefs_.get(pref::calendarShowing));

    manager_->hideCalendar();
    EXPECT_EQ(manager_->panel(), panel);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(prefs_.get(pref::calendarShowing));
    const QVariantMap frames = prefs_.get(pref::panelFrames);
    EXPECT_TRUE(frames.contains(PinnedPanel::screenKey()));

    manager_->showCalendar();
    EXPECT_EQ(manager_->panel(), panel);
    EXPECT_EQ(notified, (std::vector<bool>{false, true, false, true}));
}

} // namespace
} // namespace harbinet
