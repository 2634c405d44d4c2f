// The settings pictures go through the settings window's content factory, on the tab asked for.
#include "App/Month/AppMonthModel.h"
#include "App/Shell/WindowManager.h"
#include "Program/Modes/ModePrompts.h"
#include "Program/Modes/ModeViews.h"
#include "QtSupport/ModelFixture.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace harbinet {
namespace {

// Draws a settings tab through ModeViews before and after a factory for the settings window is
// registered, so the order of the steps matters. Without a factory the result is a placeholder
// whose label names the tab; afterwards it is the factory's own widget. The test owns both widgets
// and deletes them.
TEST(ModeViews, SettingsAreDrawnByTheRegisteredFactoryOrAPlaceholder) {
    test::ModelFixture f;
    AppMonthModel month(*f.model);
    WindowManager windows(f.preferences);
    ModePrompts prompts;
    const ModeViews views{*f.model, month, windows, prompts};

    const std::unique_ptr<QWidget> placeholder(views.settings(SettingsTab::window));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->findChild<QLabel*>()->text(), QStringLiteral("Settings: window"));

    std::vector<SettingsTab> asked;
    // The views object was built before this registration, so it has to find the factory at the
    // time settings() is called.
    windows.setContentFactory(WindowKind::settings, [&](const WindowContent& content) -> QWidget* {
        asked.push_back(content.settingsTab);
        auto* view = new QLabel;
        view->setObjectName(QStringLiteral("settings view"));
        return view;
    });
    const std::unique_ptr<QWidget> drawn(views.settings(SettingsTab::calendar));
    EXPECT_EQ(drawn->objectName(), QStringLiteral("settings view"));
    EXPECT_EQ(asked, std::vector<SettingsTab>{SettingsTab::calendar});
    EXPECT_TRUE(windows.windowKeys().isEmpty()); // no window was opened for it
}

} // namespace
} // namespace harbinet
