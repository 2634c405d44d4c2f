// The desktop panel applies its preferences: opacity, stacking level, lock, frames and keys.
#include "App/Preferences/PreferenceKeys.h"
#include "App/Shell/PinnedPanel.h"
#include "ShellFixture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <vector>

namespace harbinet {
namespace {

using test::ShellFixture;

class PinnedPanelTest : public ShellFixture {
protected:
    void press(PinnedPanel& panel, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&panel, &event);
    }
};

TEST_F(PinnedPanelTest, InactiveBackgroundOpacity) {
    prefs_.setTheme(Theme::lightTransparent);
    PinnedPanel panel(prefs_);
    EXPECT_FALSE(panel.isKey());
    EXPECT_DOUBLE_EQ(panel.backgroundOpacity(), 0.4);
    prefs_.set(pref::inactiveOpacity, 0.05);
    panel.updateOpacity(false);
    EXPECT_DOUBLE_EQ(panel.backgroundOpacity(), 0.1);
    prefs_.set(pref::inactiveOpacity, 0.8);
    panel.applySettings();
    EXPECT_DOUBLE_EQ(panel.backgroundOpacity(), 0.8);
}

TEST_F(PinnedPanelTest, KeepOnTopSetsTheStackingHints) {
    const struct {
        int keepOnTop;
        bool top;
        bool bottom;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {5, false, false}};
    PinnedPanel panel(prefs_);
    for (const auto& c : cases) {
        prefs_.set(pref::keepOnTop, c.keepOnTop);
        panel.applySettings();
        EXPECT_EQ(bool(panel.windowFlags() & Qt::WindowStaysOnTopHint), c.top) << c.keepOnTop;
        EXPECT_EQ(bool(panel.windowFlags() & Qt::WindowStaysOnBottomHint), c.bottom) << c.keepOnTop;
        EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(panel.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    }
}

TEST_F(PinnedPanelTest, ChangingTheLevelKeepsAShownPanelWhereItWas) {
    PinnedPanel panel(prefs_);
    panel.setGeometry(40, 50, 400, 380);
    panel.show();
    prefs_.set(pref::keepOnTop, 1);
    panel.applySettings();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), QRect(40, 50, 400, 380));
}

// On the desktop level the window manager moves no window of the desktop's type: the panel
// follows the pointer itself, by its background and by its edges.
TEST_F(PinnedPanelTest, OnTheDesktopThePanelMovesAndResizesItself) {
    prefs_.set(pref::keepOnTop, 2);
    PinnedPanel panel(prefs_);
    panel.setGeometry(200, 100, 600, 500);
    panel.show();
    ASSERT_EQ(panel.stackLevel(), panelLogic::StackLevel::OnDesktop);
    const auto drag = [&](QPoint at, QPoint by) {
        const QPointF global = panel.mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(at + by), global + QPointF(by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at + by), global + QPointF(by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &release);
    };
    drag(QPoint(300, 250), QPoint(30, 20));
    EXPECT_EQ(panel.geometry(), QRect(230, 120, 600, 500));
    drag(QPoint(599, 250), QPoint(40, 0)); // the right edge
    EXPECT_EQ(panel.geometry(), QRect(230, 120, 640, 500));
}

TEST_F(PinnedPanelTest, LockFixesTheSizeAndUnlockRestoresTheLimits) {
    PinnedPanel panel(prefs_);
    panel.resize(500, 450); // locking after a resize fixes the new size
    prefs_.set(pref::locked, true);
    panel.applyLock();
    EXPECT_TRUE(panel.isLocked());
    EXPECT_EQ(panel.minimumSize(), QSize(500, 450));
    EXPECT_EQ(panel.maximumSize(), QSize(500, 450));
    prefs_.set(pref::locked, false);
    panel.applyLock();
    EXPECT_FALSE(panel.isLocked());
    EXPECT_EQ(panel.minimumSize(), QSize(360, 320));
    EXPECT_EQ(panel.maximumSize(), QSize(10000, 10000));
}

TEST_F(PinnedPanelTest, FramesAreKeptPerScreenSet) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        PinnedPanel panel(prefs_);
        panel.restoreFrame(); // nothing stored: the default placement
        EXPECT_EQ(panel.geometry(), panelLogic::firstPlacement(area));
        panel.setGeometry(30, 40, 420, 400);
        panel.saveFrame();
    }
    prefs_.set(pref::locked, true);
    PinnedPanel panel(prefs_);
    panel.restoreFrame();
    EXPECT_EQ(panel.geometry(), QRect(30, 40, 420, 400)); // a locked panel takes it too
    EXPECT_EQ(panel.minimumSize(), QSize(420, 400));

    // Another screen set's entry is kept beside this one.
    QVariantMap frames = prefs_.get(pref::panelFrames);
    frames.insert("other", "{{5000, 5000}, {400, 400}}");
    prefs_.set(pref::panelFrames, frames);
    panel.saveFrame();
    EXPECT_EQ(prefs_.get(pref::panelFrames).size(), 2);
}

TEST_F(PinnedPanelTest, AFrameOnADetachedDisplayFallsBackToTheDefault) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    prefs_.set(pref::panelFrames, QVariantMap{{PinnedPanel::screenKey(), "{{90000, 90000}, {400, 400}}"}});
    PinnedPanel panel(prefs_);
    panel.restoreFrame();
    EXPECT_EQ(panel.geometry(), panelLogic::firstPlacement(area));
}

TEST_F(PinnedPanelTest, ACorruptFrameTableIsReplacedOnSave) {
    prefs_.set(pref::panelFrames, QVariantMap{{"a", 1}, {"b", "{{0, 0}, {400, 400}}"}});
    PinnedPanel panel(prefs_);
    panel.setGeometry(10, 20, 400, 400);
    panel.saveFrame();
    const QVariantMap frames = prefs_.get(pref::panelFrames);
    EXPECT_EQ(frames, (QVariantMap{{PinnedPanel::screenKey(), "{{10, 20}, {400, 400}}"}}));
}

TEST_F(PinnedPanelTest, KeysReportCommands) {
    PinnedPanel panel(prefs_);
    std::vector<panelLogic::Command> commands;
    QObject::connect(&panel, &PinnedPanel::commandRequested,
                     [&](panelLogic::Command c) { commands.push_back(c); });
    press(panel, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    press(panel, Qt::Key_N, Qt::NoModifier);
    press(panel, Qt::Key_Escape, Qt::NoModifier);
    press(panel, Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(commands, (std::vector<panelLogic::Command>{panelLogic::Command::NewEvent,
                                                          panelLogic::Command::PreviousMonth}));
}

TEST_F(PinnedPanelTest, PanelKeysOpenWindowsThroughTheManager) {
    std::vector<panelLogic::Command> forwarded;
    QObject::connect(manager_.get(), &WindowManager::panelCommand,
                     [&](panelLogic::Command c) { forwarded.push_back(c); });
    manager_->showCalendar();
    press(*manager_->panel(), Qt::Key_F, Qt::ControlModifier);
    press(*manager_->panel(), Qt::Key_R, Qt::ControlModifier);
    press(*manager_->panel(), Qt::Key_Comma, Qt::ControlModifier);
    press(*manager_->panel(), Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(manager_->windowKeys(), (QStringList{"restore", "search", "settings"}));
    EXPECT_EQ(forwarded, std::vector<panelLogic::Command>{panelLogic::Command::Today});
}

} // namespace
} // namespace harbinet
