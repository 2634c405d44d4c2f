// Guards the Window tab: the theme's own opacity when "Use theme's inactive opacity" is
// switched off, the slider's presence and range, the text-size label, which keys make the
// open panel apply its settings, and "Reset Window Position".
#include "Features/Settings/WindowSettings.h"
#include "SettingsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace harbinet::test {
namespace {

TEST(WindowSettingsValues, ThemeOpacityTextSizeAndSliderPositions) {
    const std::pair<const char*, double> opacities[] = {{"light", 0.5},
                                                        {"lightTransparent", 0.4},
                                                        {"dark", 0.5},
                                                        {"darkTransparent", 0.5},
                                                        {"highContrastLight", 0.7},
                                                        {"highContrastDark", 0.7},
                                                        {"sepia", 0.5},
                                                        {"", 0.5}};
    for (const auto& [theme, opacity] : opacities) {
        EXPECT_DOUBLE_EQ(WindowSettings::ownInactiveOpacity(theme), opacity) << theme;
    }
    const std::pair<double, const char*> labels[] = {{0.8, "Text size 80%"},
                                                     {1.0, "Text size 100%"},
                                                     {1.15, "Text size 115%"},
                                                     {1.5, "Text size 150%"},
                                                     {1.2345, "Text size 123%"}};
    for (const auto& [scale, label] : labels) {
        EXPECT_EQ(WindowSettings::textSizeLabel(scale), label) << scale;
    }
    // Every slider step stores a scale its label reads back in whole percent.
    for (int position = 0; position <= 14; ++position) {
        const double scale = WindowSettings::textSizeAt(position);
        EXPECT_EQ(WindowSettings::textSizePosition(scale), position);
        EXPECT_EQ(WindowSettings::textSizeLabel(scale),
                  QStringLiteral("Text size %1%").arg(80 + 5 * position));
    }
    EXPECT_EQ(WindowSettings::opacityPosition(0.05), 10);
    EXPECT_EQ(WindowSettings::opacityPosition(1.7), 100);
}

struct WindowTab : testing::Test, SettingsFixture {
    WindowSettings& view() {
        if (!view_) {
            view_ = std::make_unique<WindowSettings>(context());
            view_->show();
        }
        return *view_;
    }
    QCheckBox* themeOpacity() { return view().findChild<QCheckBox*>("themeOpacity"); }
    QSlider* opacity() { return view().findChild<QSlider*>("opacity"); }

    std::unique_ptr<WindowSettings> view_;
};

TEST_F(WindowTab, ThemeOpacityToggleStartsTheSliderWhereTheThemeWas) {
    preferences.set(pref::theme, QStringLiteral("lightTransparent"));
    EXPECT_TRUE(themeOpacity()->isChecked());
    EXPECT_FALSE(opacity()->isVisible());

    themeOpacity()->click();
    EXPECT_DOUBLE_EQ(preferences.get(pref::inactiveOpacity), 0.4);
    EXPECT_TRUE(opacity()->isVisible());
    EXPECT_EQ(opacity()->value(), 40);
    EXPECT_EQ(opacity()->minimum(), 10);
    EXPECT_EQ(opacity()->maximum(), 100);
    opacity()->setValue(75);
    EXPECT_DOUBLE_EQ(preferences.get(pref::inactiveOpacity), 0.75);

    themeOpacity()->click();
    EXPECT_DOUBLE_EQ(preferences.get(pref::inactiveOpacity), -1.0);
    EXPECT_FALSE(opacity()->isVisible());

    // A stored name of no theme reads as the theme the panel falls back to: its 0.5, and the
    // theme picker shows that theme rather than no choice.
    preferences.set(pref::theme, QStringLiteral("sepia"));
    themeOpacity()->click();
    EXPECT_DOUBLE_EQ(preferences.get(pref::inactiveOpacity), 0.5);
    EXPECT_EQ(view().findChild<QComboBox*>("theme")->currentData().toString(), "darkTransparent");
}

TEST_F(WindowTab, PanelAppliesTheChangesOfItsOwnKeysOnly) {
    view();
    struct Case {
        std::function<void()> change;
        std::vector<std::string> effects;
    };
    const Case cases[] = {
        {[&] { preferences.set(pref::theme, QStringLiteral("dark")); }, {"panel"}},
        {[&] { preferences.set(pref::keepOnTop, 2); }, {"panel"}},
        {[&] { preferences.set(pref::showOnAllSpaces, false); }, {"panel"}},
        {[&] { preferences.set(pref::inactiveOpacity, 0.3); }, {"panel"}},
        {[&] { preferences.set(pref::showSideMonths, true); }, {}},
        {[&] { preferences.set(pref::fontScale, 1.25); }, {}},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(takeEffects(), c.effects);
    }
    EXPECT_EQ(view().findChild<QLabel*>("textSizeLabel")->text(), "Text size 125%");
    auto* level = view().findChild<QComboBox*>("keepOnTop");
    EXPECT_EQ(level->currentText(), "Desktop (just above the desktop icons)");
    level->setCurrentIndex(1);
    emit level->activated(1);
    EXPECT_EQ(preferences.get(pref::keepOnTop), 1);
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"panel"}));
}

TEST_F(WindowTab, ResetWindowPositionForgetsTheFramesAndPlacesThePanel) {
    preferences.set(pref::panelFrames, QVariantMap{{"1920x1080", "0 0 850 900"}});
    view().findChild<QPushButton*>("resetPosition")->click();
    EXPECT_FALSE(preferences.isStored(pref::panelFrames));
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"place panel"}));
}

} // namespace
} // namespace harbinet::test
