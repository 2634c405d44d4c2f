// Guards the settings window: the tab names and their exact look-up, the tab a window opens
// on (the last one asked for, not the last one clicked), the switch of an open window by the
// window manager's signal, the minimum size, the two shortcuts that work from every tab, and
// the wheel that scrolls past pickers without changing them.
#include "App/Shell/SecondaryWindow.h"
#include "App/Shell/WindowManager.h"
#include "Features/Settings/SettingsTabInfo.h"
#include "Features/Settings/SettingsView.h"
#include "Features/Settings/SettingsWindow.h"
#include "QtSupport/WidgetInput.h"
#include "SettingsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <QTabWidget>

namespace harbinet::test {
namespace {

TEST(SettingsTabNames, RawValuesLabelsAndExactLookUp) {
    struct Case {
        SettingsTab tab;
        const char* raw;
        const char* label;
    };
    const Case cases[] = {
        {SettingsTab::general, "general", "General"},    {SettingsTab::window, "window", "Window"},
        {SettingsTab::calendar, "calendar", "Calendar"}, {SettingsTab::accounts, "accounts", "Accounts"},
        {SettingsTab::alarms, "alarms", "Alarms"},       {SettingsTab::advanced, "advanced", "Advanced"}};
    for (const auto& c : cases) {
        EXPECT_EQ(settingsTabInfo::rawValue(c.tab), c.raw);
        EXPECT_EQ(settingsTabInfo::label(c.tab), c.label);
        EXPECT_EQ(settingsTabInfo::fromRawValue(QString::fromLatin1(c.raw)), c.tab);
    }
    for (const char* other : {"Accounts", "", "account", " general", "settings"}) {
        EXPECT_EQ(settingsTabInfo::fromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
    }
}

struct SettingsWindow : testing::Test, SettingsFixture {
    SettingsWindow() : windows(preferences) { registerSettingsWindow(windows, context()); }
    ~SettingsWindow() override { closeWindow(); }

    SettingsView* view() {
        auto* window = qobject_cast<SecondaryWindow*>(windows.window(QStringLiteral("settings")));
        return window != nullptr ? qobject_cast<SettingsView*>(window->content()) : nullptr;
    }
    void closeWindow() {
        if (QWidget* window = windows.window(QStringLiteral("settings"))) {
            window->close();
            settle(10);
        }
    }
    QStringList tabLabels() {
        QStringList labels;
        auto* tabs = view()->findChild<QTabWidget*>();
        for (int i = 0; i < tabs->count(); ++i) {
            labels << tabs->tabText(i);
        }
        return labels;
    }

    WindowManager windows;
};

TEST_F(SettingsWindow, OpensOnTheLastRequestedTabAndSwitchesWhileOpen) {
    windows.showSettings();
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->currentTab(), SettingsTab::general);
    EXPECT_EQ(tabLabels(), (QStringList{"General", "Window", "Calendar", "Accounts", "Alarms", "Advanced"}));

    // An open window switches; clicking a tab by hand does not change what a new window opens on.
    windows.showSettings(SettingsTab::accounts);
    EXPECT_EQ(view()->currentTab(), SettingsTab::accounts);
    view()->findChild<QTabWidget*>()->setCurrentIndex(static_cast<int>(SettingsTab::alarms));
    closeWindow();
    windows.showSettings();
    EXPECT_EQ(view()->currentTab(), SettingsTab::accounts);

    closeWindow();
    windows.showSettings(SettingsTab::advanced);
    EXPECT_EQ(view()->currentTab(), SettingsTab::advanced);
}

TEST_F(SettingsWindow, NeverLaysOutBelowItsMinimumSize) {
    windows.showSettings();
    QWidget* window = windows.window(QStringLiteral("settings"));
    window->resize(300, 200);
    settle(10);
    EXPECT_GE(view()->width(), 620);
    EXPECT_GE(view()->height(), 520);
}

TEST_F(SettingsWindow, CtrlShiftLTogglesDebugLoggingFromAnyTabAndCtrlShiftDOpensTheDataFolder) {
    windows.showSettings(SettingsTab::general);
    // The shortcut whose keys are `keys`, activated as the shortcut map does on that press.
    const auto press = [&](const char* keys) {
        for (auto* shortcut : view()->findChildren<QShortcut*>()) {
            if (shortcut->key() == QKeySequence(QString::fromLatin1(keys))) {
                EXPECT_EQ(shortcut->context(), Qt::WindowShortcut);
                emit shortcut->activated();
                return;
            }
        }
        ADD_FAILURE() << "no shortcut " << keys;
    };
    const double now = secondsSinceEpoch(clockNow);
    press("Ctrl+Shift+L");
    EXPECT_DOUBLE_EQ(preferences.get(pref::debugLoggingUntil), now + 86400);
    press("Ctrl+Shift+L");
    EXPECT_DOUBLE_EQ(preferences.get(pref::debugLoggingUntil), 0.0);

    press("Ctrl+Shift+D");
    ASSERT_EQ(desktop->opened.size(), 1u);
    EXPECT_EQ(desktop->opened[0], QUrl::fromLocalFile(QString::fromStdString(dir.path().string())));
}

TEST_F(SettingsWindow, EscClosesTheWindow) {
    windows.showSettings(SettingsTab::window);
    QWidget* window = windows.window(QStringLiteral("settings"));
    ASSERT_NE(window, nullptr);
    pressKey(window->focusWidget() != nullptr ? window->focusWidget() : window, Qt::Key_Escape);
    settle(10);
    EXPECT_EQ(windows.window(QStringLiteral("settings")), nullptr);
}

// A wheel turn over a picker the user is scrolling past leaves the setting alone; once the
// picker has the focus, the turn changes it.
TEST_F(SettingsWindow, TheWheelChangesAPickerOnlyOnceItHasTheFocus) {
    windows.showSettings(SettingsTab::calendar);
    QWidget* window = windows.window(QStringLiteral("settings"));
    QComboBox* hours = nullptr;
    for (auto* label : view()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Hours printed")) {
            hours = qobject_cast<QComboBox*>(label->buddy());
        }
    }
    ASSERT_NE(hours, nullptr);
    for (auto* control : view()->findChildren<QComboBox*>()) {
        EXPECT_NE(control->focusPolicy(), Qt::WheelFocus);
    }
    const int stored = preferences.get(pref::reportDuration);
    const auto turn = [&] {
        const QPointF at = hours->rect().center();
        QWheelEvent wheel(at, hours->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(hours, &wheel);
    };
    turn();
    EXPECT_EQ(preferences.get(pref::reportDuration), stored);
    // The page's scroll bar, where the turn goes on to, still scrolls.
    auto* page = qobject_cast<QScrollArea*>(view()->content(SettingsTab::calendar)->findChild<QScrollArea*>());
    ASSERT_NE(page, nullptr);
    QScrollBar* bar = page->verticalScrollBar();
    window->resize(660, 400);
    settle(10);
    ASSERT_GT(bar->maximum(), 0);
    const int top = bar->value();
    QWheelEvent scroll(QPointF(2, 2), bar->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, -120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &scroll);
    EXPECT_GT(bar->value(), top);

    window->activateWindow();
    QApplication::setActiveWindow(window);
    hours->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(hours->hasFocus());
    turn();
    EXPECT_NE(preferences.get(pref::reportDuration), stored);
}

} // namespace
} // namespace harbinet::test
