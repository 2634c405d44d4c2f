// The desktop panel's rules as tables: level, lock, opacity, keys, screen-set keys and frames.
#include "App/Shell/PanelLogic.h"
#include "App/UI/ThemeColors.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace harbinet {
namespace {

using namespace panelLogic;

TEST(PanelLogic, StackLevelFollowsKeepOnTop) {
    const struct {
        int keepOnTop;
        StackLevel level;
    } cases[] = {{0, StackLevel::Normal}, {1, StackLevel::AboveOthers}, {2, StackLevel::OnDesktop},
                 {5, StackLevel::Normal}, {-1, StackLevel::Normal},     {3, StackLevel::Normal}};
    for (const auto& c : cases) {
        EXPECT_EQ(stackLevel(c.keepOnTop), c.level) << c.keepOnTop;
    }
}

TEST(PanelLogic, LockFixesTheCurrentSizeAndUnlockRestoresTheLimits) {
    EXPECT_EQ(lockState(true, QSize(640, 480)), (LockState{false, false, QSize(640, 480), QSize(640, 480)}));
    EXPECT_EQ(lockState(false, QSize(640, 480)),
              (LockState{true, true, QSize(360, 320), QSize(10000, 10000)}));
}

TEST(PanelLogic, BackgroundOpacity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        bool isKey;
        double preference;
        Theme theme;
        double expected;
    } cases[] = {
        {true, 0.05, Theme::dark, 1.0},              // a key panel is opaque
        {false, -1.0, Theme::lightTransparent, 0.4}, // the theme's default
        {false, -1.0, Theme::highContrastDark, 0.7},
        {false, -1.0, Theme::darkTransparent, 0.5},
        {false, 0.05, Theme::lightTransparent, 0.1}, // the floor
        {false, 0.0, Theme::light, 0.1},
        {false, 0.8, Theme::lightTransparent, 0.8},
        {false, 1.5, Theme::light, 1.5}, // no upper bound
        {false, nan, Theme::light, 0.1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(backgroundOpacity(c.isKey, c.preference, themeInactiveOpacity(c.theme)), c.expected)
            << c.preference << " " << static_cast<int>(c.theme);
    }
}

TEST(PanelLogic, ThemeInactiveOpacityTable) {
    EXPECT_DOUBLE_EQ(themeInactiveOpacity(Theme::light), 0.5);
    EXPECT_DOUBLE_EQ(themeInactiveOpacity(Theme::lightTransparent), 0.4);
    EXPECT_DOUBLE_EQ(themeInactiveOpacity(Theme::dark), 0.5);
    EXPECT_DOUBLE_EQ(themeInactiveOpacity(Theme::darkTransparent), 0.5);
    EXPECT_DOUBLE_EQ(themeInactiveOpacity(Theme::highContrastLight), 0.7);
    EXPECT_DOUBLE_EQ(themeInactiveOpacity(Theme::highContrastDark), 0.7);
}

TEST(PanelLogic, BackgroundTintAndBorder) {
    const QColor window(236, 236, 236);
    const QColor grey = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    const struct {
        Theme theme;
        DisplayOptions options;
        QColor tint;
        double borderWidth;
        QColor border;
    } cases[] = {
        {Theme::darkTransparent, {}, QColor(0, 0, 0, 153), 0.5, QColor(255, 255, 255, 38)},
        {Theme::lightTransparent, {}, QColor(255, 255, 255, 89), 0.5, QColor(255, 255, 255, 102)},
        {Theme::darkTransparent, {true, false, false}, grey, 0.5, QColor(255, 255, 255, 38)},
        {Theme::lightTransparent, {true, false, false}, window, 0.5, QColor(255, 255, 255, 102)},
        {Theme::light, {false, true, false}, Qt::white, 2.0, Qt::black},
        {Theme::dark, {false, true, false}, Qt::black, 2.0, Qt::white},
        {Theme::highContrastDark, {}, Qt::black, 2.0, Qt::white},
        {Theme::highContrastLight, {false, true, false}, Qt::white, 2.0, Qt::black},
    };
    for (const auto& c : cases) {
        const Background b = background(c.theme, themeColors::solidBackground(c.theme), window, c.options);
        EXPECT_EQ(b.tint.rgba(), c.tint.rgba()) << static_cast<int>(c.theme);
        EXPECT_DOUBLE_EQ(b.borderWidth, c.borderWidth) << static_cast<int>(c.theme);
        EXPECT_EQ(b.border.rgba(), c.border.rgba()) << static_cast<int>(c.theme);
    }
}

TEST(PanelLogic, KeysWithCtrlForCommand) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        Command command;
    } cases[] = {
        {Qt::Key_N, ctrl, Command::NewEvent},
        {Qt::Key_N, ctrl | Qt::ShiftModifier, Command::NewEvent},
        {Qt::Key_N, ctrl | Qt::AltModifier, Command::NewEvent},
        {Qt::Key_N, Qt::NoModifier, Command::None},
        {Qt::Key_N, Qt::ShiftModifier, Command::None},
        {Qt::Key_F, ctrl, Command::Search},
        {Qt::Key_P, ctrl, Command::PrintMonth},
        {Qt::Key_R, ctrl, Command::RestoreDeleted},
        {Qt::Key_Comma, ctrl, Command::Settings},
        {Qt::Key_X, ctrl, Command::None},
        {Qt::Key_Escape, Qt::NoModifier, Command::Consume},
        {Qt::Key_Home, Qt::NoModifier, Command::Today},
        {Qt::Key_Left, Qt::NoModifier, Command::PreviousMonth},
        {Qt::Key_Right, Qt::NoModifier, Command::NextMonth},
        {Qt::Key_Up, Qt::NoModifier, Command::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandFor(c.key, c.modifiers), c.command)
            << std::hex << c.key << " " << c.modifiers.toInt();
    }
}

TEST(PanelLogic, ScreenKeySortsAsTextAndEscapesNames) {
    const struct {
        QStringList names;
        QString key;
    } cases[] = {
        {{"9", "10"}, "10-9"}, {{"10", "9"}, "10-9"}, {{}, ""},
        {{"", "7"}, "7"}, // a screen without a name is skipped
        {{"DP-1"}, "DP%2D1"},  {{"DP", "1"}, "1-DP"}, {{"HDMI-A-1", "DP-1"}, "DP%2D1-HDMI%2DA%2D1"},
        {{"A%2D"}, "A%252D"}, // "%" is escaped too, so this differs from "A-"
        {{"A-"}, "A%2D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screenKey(c.names), c.key) << c.names.join(',').toStdString();
    }
}

TEST(PanelLogic, FrameTextReadsBack) {
    EXPECT_EQ(frameText(QRect(-1200, 40, 850, 900)), "{{-1200, 40}, {850, 900}}");
    EXPECT_EQ(parseFrameText("{{-1200, 40}, {850, 900}}"), QRect(-1200, 40, 850, 900));
    EXPECT_EQ(parseFrameText(" {{10.4,20.6},{300, 200.5}} "), QRect(10, 21, 300, 201));
    for (const char* bad : {"", "{{1, 2}, {3}}", "10 20 30 40", "{{a, b}, {c, d}}", "{{1e300, 0}, {1, 1}}"}) {
        EXPECT_EQ(parseFrameText(bad), std::nullopt) << bad;
    }
}

TEST(PanelLogic, StoredFramesMustAllBeTexts) {
    QVariantMap good{{"1-2", "{{0, 0}, {400, 400}}"}};
    EXPECT_EQ(readFrames(good).value("1-2"), "{{0, 0}, {400, 400}}");
    QVariantMap mixed{{"1-2", "{{0, 0}, {400, 400}}"}, {"3", 17}};
    EXPECT_TRUE(readFrames(mixed).isEmpty());
    EXPECT_TRUE(readFrames(QVariant("{{0, 0}, {400, 400}}")).isEmpty());
    EXPECT_TRUE(readFrames(QVariant()).isEmpty());
    EXPECT_EQ(readFrames(framesValue({{"a", "b"}})), (QMap<QString, QString>{{"a", "b"}}));
}

TEST(PanelLogic, RestoreOnlyOntoAttachedScreens) {
    const QList<QRect> screens{QRect(0, 27, 1920, 1053), QRect(1920, 0, 1280, 1024)};
    EXPECT_EQ(restoreTarget(QString("{{2000, 100}, {600, 500}}"), screens), QRect(2000, 100, 600, 500));
    // Partly on a screen is enough.
    EXPECT_EQ(restoreTarget(QString("{{-500, 100}, {600, 500}}"), screens), QRect(-500, 100, 600, 500));
    // A display that is no longer attached.
    EXPECT_EQ(restoreTarget(QString("{{4000, 100}, {600, 500}}"), screens), std::nullopt);
    EXPECT_EQ(restoreTarget(std::nullopt, screens), std::nullopt);
    EXPECT_EQ(restoreTarget(QString("garbage"), screens), std::nullopt);
    EXPECT_EQ(restoreTarget(QString("{{0, 0}, {0, 0}}"), screens), std::nullopt);
}

TEST(PanelLogic, FirstPlacementInTheTopRightCorner) {
    // A large screen: 850 x 900, 5 points in from the top and right edges.
    EXPECT_EQ(firstPlacement(QRect(0, 27, 1920, 1053)), QRect(1065, 32, 850, 900));
    // A 600-point-high area: the height shrinks to 590; width to the area less 10.
    EXPECT_EQ(firstPlacement(QRect(1920, 0, 800, 600)), QRect(1925, 5, 790, 590));
}

} // namespace
} // namespace harbinet
