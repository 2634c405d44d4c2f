// Guards the General tab: the hot-key table's Qt keys, the recorder (what a press stores,
// what it swallows), the switch and "Default" (each registers the key again), the login entry
// toggle and its failure, the version and language texts and the news row.
#include "App/Desktop/HotKeyCodes.h"
#include "App/Model/ModelServices.h"
#include "App/Model/UpdateController.h"
#include "Features/Settings/AutostartEntry.h"
#include "Features/Settings/GeneralSettings.h"
#include "Features/Settings/HotkeyRecorder.h"
#include "QtSupport/WidgetInput.h"
#include "SettingsFixture.h"
#include "Support/Files.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

namespace harbinet::test {
namespace {

TEST(HotKeyTable, EveryKeyIsFoundByItsQtKeyAndKeepsItsStoredCode) {
    for (const auto& key : hotKeyCodes::keys()) {
        const auto* found = hotKeyCodes::findQtKey(key.qtKey);
        ASSERT_NE(found, nullptr) << key.name;
        EXPECT_EQ(found->code, key.code) << key.name;
    }
    EXPECT_EQ(hotKeyCodes::findQtKey(Qt::Key_Shift), nullptr);
    EXPECT_EQ(hotKeyCodes::findQtKey(Qt::Key_Escape), nullptr);
    EXPECT_EQ(hotKeyCodes::findQtKey(Qt::Key_F7), nullptr);
}

TEST(HotKeyRecording, StoredFormOfAPress) {
    using R = HotkeyRecorder::Recorded;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<R> stored;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, std::nullopt},  // no modifier: nothing
        {Qt::Key_B, Qt::ShiftModifier, R{11, 512}}, // Shift-B
        {Qt::Key_A, Qt::ShiftModifier, R{0, 512}},  // the A key is code 0
        {Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, R{37, 6400}}, // the default
        {Qt::Key_Q, Qt::MetaModifier, R{12, 256}},
        {Qt::Key_Space, Qt::ControlModifier, R{49, 4096}},
        {Qt::Key_F6, Qt::AltModifier | Qt::ShiftModifier, R{97, 2560}},
        {Qt::Key_Escape, Qt::NoModifier, std::nullopt},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt}, // a modifier alone
        {Qt::Key_Percent, Qt::ShiftModifier, std::nullopt},   // no stored code
        {Qt::Key_K, Qt::KeypadModifier, std::nullopt},        // keypad is no modifier
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HotkeyRecorder::recorded(c.key, c.modifiers), c.stored) << c.key;
    }
}

struct GeneralTab : testing::Test, SettingsFixture {
    GeneralSettings& view() {
        if (!view_) {
            view_ = std::make_unique<GeneralSettings>(context());
            view_->show();
        }
        return *view_;
    }
    QPushButton* button(const char* name) { return view().findChild<QPushButton*>(name); }
    QCheckBox* check(const char* name) { return view().findChild<QCheckBox*>(name); }
    QLabel* label(const char* name) { return view().findChild<QLabel*>(name); }
    // A key press as the desktop delivers it to whatever widget has focus.
    bool press(int key, Qt::KeyboardModifiers modifiers, QWidget* target, const QString& text = {}) {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text);
        QApplication::sendEvent(target, &override);
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    std::unique_ptr<GeneralSettings> view_;
};

TEST_F(GeneralTab, RecorderStoresAKeyWithAModifierAndSwallowsEveryPressWhileRecording) {
    QLineEdit elsewhere; // another widget of the application with focus
    EXPECT_EQ(button("hotkeyButton")->text(), "Ctrl+Alt+Super+L");
    button("hotkeyButton")->click();
    EXPECT_EQ(button("hotkeyButton")->text(), "Press keys…");

    // Neither A alone nor Escape is recorded, and no widget sees them.
    press(Qt::Key_A, Qt::NoModifier, &elsewhere, "a");
    press(Qt::Key_Escape, Qt::NoModifier, &elsewhere);
    EXPECT_EQ(elsewhere.text(), "");
    EXPECT_FALSE(preferences.isStored(pref::hotkeyCode));
    EXPECT_EQ(button("hotkeyButton")->text(), "Press keys…");
    EXPECT_TRUE(takeEffects().empty());

    press(Qt::Key_A, Qt::ShiftModifier, &elsewhere, "A");
    EXPECT_EQ(elsewhere.text(), "");
    EXPECT_EQ(preferences.get(pref::hotkeyCode), 0);
    EXPECT_EQ(preferences.get(pref::hotkeyModifiers), 512);
    // A stored 0 is the A key, not the default L.
    EXPECT_EQ(button("hotkeyButton")->text(), "Shift+A");
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"hot key"}));

    // Recording has ended: keys reach the application again.
    press(Qt::Key_B, Qt::NoModifier, &elsewhere, "b");
    EXPECT_EQ(elsewhere.text(), "b");
    EXPECT_EQ(preferences.get(pref::hotkeyCode), 0);
}

TEST_F(GeneralTab, SwitchAndDefaultStoreAndRegisterAgain) {
    EXPECT_TRUE(check("hotkeyOn")->isChecked()); // absent counts as on
    check("hotkeyOn")->click();
    EXPECT_FALSE(preferences.get(pref::hotkeyEnabled));
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"hot key"}));

    preferences.set(pref::hotkeyCode, 11);
    preferences.set(pref::hotkeyModifiers, 512);
    EXPECT_EQ(button("hotkeyButton")->text(), "Shift+B");
    button("hotkeyDefault")->click();
    EXPECT_EQ(preferences.get(pref::hotkeyCode), 37);
    EXPECT_EQ(preferences.get(pref::hotkeyModifiers), 6400);
    EXPECT_EQ(button("hotkeyButton")->text(), "Ctrl+Alt+Super+L");
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"hot key"}));
}

TEST_F(GeneralTab, LoginToggleWritesAndRemovesTheEntryAndReportsAFailure) {
    const auto entry = context().places.autostartEntry;
    EXPECT_FALSE(check("launchAtLogin")->isChecked());
    check("launchAtLogin")->click();
    EXPECT_TRUE(autostartEntry::isEnabled(entry));
    EXPECT_EQ(readFile(entry), *autostartEntry::contents("/opt/Harbinet/bin/harbinet"));
    check("launchAtLogin")->click();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(desktop->alerts.empty());

    // The autostart folder cannot be made: a file stands in its way.
    std::filesystem::remove_all(entry.parent_path());
    std::ofstream(entry.parent_path()) << "not a folder";
    check("launchAtLogin")->click();
    EXPECT_FALSE(check("launchAtLogin")->isChecked());
    ASSERT_EQ(desktop->alerts.size(), 1u);
    EXPECT_EQ(desktop->alerts[0][0], "Couldn't change the login item");
    EXPECT_FALSE(desktop->alerts[0][1].isEmpty());
}

TEST_F(GeneralTab, VersionLanguageAndNews) {
    EXPECT_EQ(GeneralSettings::versionText("2.3", 1042), "2.3 (1042)");
    EXPECT_EQ(GeneralSettings::languageText({"de-DE", "en"}), "Follows the system (German)");
    EXPECT_EQ(GeneralSettings::languageText({}), "Follows the system (English)");
    EXPECT_EQ(label("version")->text(), "1.0 (1001)");

    EXPECT_FALSE(label("news")->isVisible());
    auto state = model->updates().check().state();
    state.smessage = "New <b>holiday</b> files";
    model->updates().check().setState(state);
    model->updates().refresh();
    EXPECT_TRUE(label("news")->isVisible());
    EXPECT_EQ(label("news")->text(), "New <b>holiday</b> files");
    EXPECT_EQ(label("news")->textFormat(), Qt::PlainText);
    EXPECT_EQ(button("update")->text(), "Check for Updates");
}

} // namespace
} // namespace harbinet::test
