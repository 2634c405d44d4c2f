// Guards the global hot key: the one table from stored key codes and modifier masks to X11, re-registration
// with a fake grabber, and a clean failure where there is no X11 display.
#include "App/Desktop/GlobalHotKey.h"
#include "App/Desktop/HotKeyCodes.h"
#include "App/Desktop/XcbKeyGrabber.h"
#include "App/Preferences/Preferences.h"
#include "QtSupport/TestApp.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <vector>

namespace harbinet {
namespace {

// X11 core masks used below.
constexpr std::uint16_t kShift = 0x01, kControl = 0x04, kAlt = 0x08, kSuper = 0x40;

TEST(HotKeyCodesTest, StoredCodesMapToX11Keys) {
    struct Case {
        std::uint32_t code;
        std::uint32_t modifiers;
        std::uint32_t keysym; // X11/keysymdef.h
        std::uint16_t x11Modifiers;
        const char* display;
    };
    const Case cases[] = {
        {37, 6400, 0x6c, kControl | kAlt | kSuper, "Ctrl+Alt+Super+L"}, // the default
        {0, 6400, 0x61, kControl | kAlt | kSuper, "Ctrl+Alt+Super+A"},
        {6, 0x1000, 0x7a, kControl, "Ctrl+Z"},
        {49, 512, 0x20, kShift, "Shift+Space"},
        {29, 0x1900 | 0x200, 0x30, kControl | kAlt | kShift | kSuper, "Ctrl+Alt+Shift+Super+0"},
        {25, 0x800, 0x39, kAlt, "Alt+9"},
        {122, 0x100, 0xffbe, kSuper, "Super+F1"},
        {97, 0x1000 | 0x400, 0xffc3, kControl, "Ctrl+F6"}, // 0x400 is not a modifier bit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const auto x11 = hotKeyCodes::toX11(c.code, c.modifiers);
        ASSERT_TRUE(x11.has_value());
        EXPECT_EQ(*x11, (X11KeyCombination{c.keysym, c.x11Modifiers}));
        EXPECT_EQ(hotKeyCodes::displayString(c.code, c.modifiers), c.display);
    }
}

TEST(HotKeyCodesTest, KnowsTheFortyThreeKeysAndNothingElse) {
    const std::uint32_t letters[] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                     45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    const std::uint32_t digits[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const std::uint32_t functions[] = {122, 120, 99, 118, 96, 97};
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(hotKeyCodes::keyName(letters[i]), std::string(1, static_cast<char>('A' + i)));
        EXPECT_EQ(hotKeyCodes::toX11(letters[i], 0)->keysym, static_cast<std::uint32_t>('a' + i));
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(hotKeyCodes::keyName(digits[i]), std::string(1, static_cast<char>('0' + i)));
        EXPECT_EQ(hotKeyCodes::toX11(digits[i], 0)->keysym, static_cast<std::uint32_t>('0' + i));
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(hotKeyCodes::keyName(functions[i]), "F" + std::to_string(i + 1));
        EXPECT_EQ(hotKeyCodes::toX11(functions[i], 0)->keysym, 0xffbeu + static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(hotKeyCodes::keyName(49), "Space");
    EXPECT_EQ(hotKeyCodes::keys().size(), 43u);

    for (std::uint32_t unknown : {10u, 24u, 27u, 30u, 50u, 53u, 123u, 0xFFFFFFFFu}) {
        EXPECT_EQ(hotKeyCodes::keyName(unknown), "?") << unknown;
        EXPECT_FALSE(hotKeyCodes::toX11(unknown, 6400).has_value()) << unknown;
    }
    EXPECT_EQ(hotKeyCodes::displayString(50, 6400), "Ctrl+Alt+Super+?");
}

TEST(HotKeyCodesTest, KeyEventModifiersGiveTheStoredMask) {
    EXPECT_EQ(GlobalHotKey::storedModifiers(Qt::ControlModifier | Qt::AltModifier), 6144u);
    EXPECT_EQ(GlobalHotKey::storedModifiers(Qt::MetaModifier), 256u);
    EXPECT_EQ(GlobalHotKey::storedModifiers(Qt::ShiftModifier), 512u);
    EXPECT_EQ(GlobalHotKey::storedModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
    EXPECT_EQ(GlobalHotKey::storedModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier), 6400u);
}

// Records grabs; a grab on top of a live one is a fault of the caller.
class FakeKeyGrabber final : public KeyGrabber {
public:
    struct Log {
        std::vector<X11KeyCombination> grabs;
        int ungrabs = 0;
        bool live = false;
        bool doubleGrab = false;
        std::optional<std::string> refuseWith;
        std::function<void()> press;
    };
    explicit FakeKeyGrabber(Log& log) : log_(log) {}

    std::optional<std::string> grab(const X11KeyCombination& c) override {
        if (log_.refuseWith) {
            return log_.refuseWith;
        }
        log_.doubleGrab = log_.doubleGrab || log_.live;
        log_.grabs.push_back(c);
        log_.live = true;
        return std::nullopt;
    }
    void ungrab() override {
        ++log_.ungrabs;
        log_.live = false;
    }
    void setPressHandler(std::function<void()> handler) override { log_.press = std::move(handler); }

private:
    Log& log_;
};

class GlobalHotKeyTest : public ::testing::Test {
protected:
    GlobalHotKeyTest() : prefs_(QString::fromStdString(dir_.file("prefs.conf"))) {
        test::guiApp();
        prefs_.registerDefaults();
    }

    test::TempDir dir_;
    Preferences prefs_;
    FakeKeyGrabber::Log log_;
};

TEST_F(GlobalHotKeyTest, NoStoredValuesGrabControlAltSuperL) {
    GlobalHotKey hotKey(prefs_, std::make_unique<FakeKeyGrabber>(log_));
    EXPECT_TRUE(hotKey.registerHotKey());
    EXPECT_TRUE(hotKey.isRegistered());
    ASSERT_EQ(log_.grabs.size(), 1u);
    EXPECT_EQ(log_.grabs[0], (X11KeyCombination{0x6c, kControl | kAlt | kSuper}));
    EXPECT_EQ(hotKey.displayString(), QStringLiteral("Ctrl+Alt+Super+L"));
}

TEST_F(GlobalHotKeyTest, StoredCodeZeroGrabsTheAKey) {
    prefs_.set(pref::hotkeyCode, 0);
    GlobalHotKey hotKey(prefs_, std::make_unique<FakeKeyGrabber>(log_));
    ASSERT_TRUE(hotKey.registerHotKey());
    EXPECT_EQ(log_.grabs.back(), (X11KeyCombination{0x61, kControl | kAlt | kSuper}));
    EXPECT_EQ(hotKey.displayString(), QStringLiteral("Ctrl+Alt+Super+A"));
}

TEST_F(GlobalHotKeyTest, RegisteringAgainReplacesTheGrab) {
    GlobalHotKey hotKey(prefs_, std::make_unique<FakeKeyGrabber>(log_));
    hotKey.registerHotKey();
    prefs_.set(pref::hotkeyCode, 49);
    prefs_.set(pref::hotkeyModifiers, 512);
    hotKey.registerHotKey();

    EXPECT_FALSE(log_.doubleGrab);
    EXPECT_TRUE(log_.live);
    ASSERT_EQ(log_.grabs.size(), 2u);
    EXPECT_EQ(log_.grabs[1], (X11KeyCombination{0x20, kShift}));
    EXPECT_EQ(hotKey.displayString(), QStringLiteral("Shift+Space"));
}

TEST_F(GlobalHotKeyTest, DisablingOnlyReleasesAndEnablingGrabsAgain) {
    GlobalHotKey hotKey(prefs_, std::make_unique<FakeKeyGrabber>(log_));
    hotKey.registerHotKey();

    prefs_.set(pref::hotkeyEnabled, false);
    EXPECT_FALSE(hotKey.enabled());
    EXPECT_FALSE(hotKey.registerHotKey());
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_FALSE(log_.live);
    EXPECT_EQ(log_.grabs.size(), 1u);

    prefs_.set(pref::hotkeyEnabled, true);
    EXPECT_TRUE(hotKey.registerHotKey());
    EXPECT_TRUE(log_.live);
    EXPECT_EQ(log_.grabs.size(), 2u);
}

TEST_F(GlobalHotKeyTest, UnknownKeyOrRefusedGrabLeavesNoHotKey) {
    GlobalHotKey hotKey(prefs_, std::make_unique<FakeKeyGrabber>(log_));
    prefs_.set(pref::hotkeyCode, 50);
    EXPECT_FALSE(hotKey.registerHotKey());
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_TRUE(log_.grabs.empty());

    prefs_.remove(pref::hotkeyCode);
    log_.refuseWith = "the key combination is already taken by another application";
    EXPECT_FALSE(hotKey.registerHotKey());
    EXPECT_FALSE(hotKey.isRegistered());
}

TEST_F(GlobalHotKeyTest, PressIsDeliveredFromTheEventLoop) {
    GlobalHotKey hotKey(prefs_, std::make_unique<FakeKeyGrabber>(log_));
    hotKey.registerHotKey();
    int presses = 0;
    QObject::connect(&hotKey, &GlobalHotKey::pressed, [&] { ++presses; });

    ASSERT_TRUE(log_.press);
    log_.press();
    EXPECT_EQ(presses, 0); // not from inside the native event filter
    QCoreApplication::processEvents();
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotKeyTest, WithoutAnX11DisplayRegistrationFailsAndTheAppGoesOn) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run with QT_QPA_PLATFORM=offscreen";
    XcbKeyGrabber grabber;
    const auto failure = grabber.grab({0x6c, kControl | kAlt | kSuper});
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("no X11 display"), std::string::npos);
    grabber.ungrab(); // harmless without a grab

    GlobalHotKey hotKey(prefs_);
    EXPECT_FALSE(hotKey.registerHotKey());
    EXPECT_FALSE(hotKey.isRegistered());
    hotKey.unregisterHotKey();
    EXPECT_EQ(hotKey.displayString(), QStringLiteral("Ctrl+Alt+Super+L"));
}

} // namespace
} // namespace harbinet
