// The one system-wide key combination that shows or hides the desktop panel.
#include "App/Desktop/GlobalHotKey.h"

#include "App/Desktop/HotKeyCodes.h"
#include "App/Desktop/XcbKeyGrabber.h"
#include "App/Preferences/Preferences.h"

#include <QMetaObject>
#include <spdlog/spdlog.h>

namespace harbinet {

namespace {

// Grabs the key combination stored in the preferences and emits pressed when it is struck.
// registerHotKey reads the preferences, translates the stored code and modifiers for X11 and hands
// them to the grabber; registered_ remembers whether a grab is held, so it is released once.
// Changed preferences take effect only when registerHotKey is called again.
std::shared_ptr<spdlog::logger> appLog() {
    auto log = spdlog::get("app");
    return log ? log : spdlog::default_logger();
}

} // namespace

GlobalHotKey::GlobalHotKey(Preferences& preferences, QObject* parent)
    : GlobalHotKey(preferences, std::make_unique<XcbKeyGrabber>(), parent) {}

GlobalHotKey::GlobalHotKey(Preferences& preferences, std::unique_ptr<KeyGrabber> grabber, QObject* parent)
    : QObject(parent), preferences_(preferences), grabber_(std::move(grabber)) {
    // Queued, so whatever the press does (showing a window) runs outside the event filter.
    grabber_->setPressHandler(
        [this] { QMetaObject::invokeMethod(this, &GlobalHotKey::pressed, Qt::QueuedConnection); });
}

// The press handler captures this, so it is cleared before the object goes.
GlobalHotKey::~GlobalHotKey() {
    unregisterHotKey();
    grabber_->setPressHandler({});
}

bool GlobalHotKey::registerHotKey() {
    // The old grab goes first, even when the key is now disabled or the new combination fails;
    // after a false return no combination is held.
    unregisterHotKey();
    if (!enabled()) {
        return false;
    }
    const std::uint32_t code = preferences_.hotkeyCode();
    const std::uint32_t modifiers = preferences_.hotkeyModifiers();
    const auto combination = hotKeyCodes::toX11(code, modifiers);
    if (!combination) {
        appLog()->warn("Global hot key not registered: the key code {} has no key on this system", code);
        return false;
    }
    // grab returns a failure text, or nothing on success.
    if (const auto failure = grabber_->grab(*combination)) {
        appLog()->warn("Global hot key {} not registered: {}", hotKeyCodes::displayString(code, modifiers),
                       *failure);
        return false;
    }
    registered_ = true;
    return true;
}

void GlobalHotKey::unregisterHotKey() {
    // Makes repeated calls harmless, such as one at quit followed by the destructor's.
    if (registered_) {
        grabber_->ungrab();
        registered_ = false;
    }
}

bool GlobalHotKey::enabled() const {
    return preferences_.hotkeyEnabled();
}

QString GlobalHotKey::displayString() const {
    return QString::fromStdString(
        hotKeyCodes::displayString(preferences_.hotkeyCode(), preferences_.hotkeyModifiers()));
}

// Turns Qt's modifier flags into the bit mask the preferences keep: Control with Shift gives
// controlBit | shiftBit. Other flags, such as the keypad's, are dropped, and no modifiers give 0.
std::uint32_t GlobalHotKey::storedModifiers(Qt::KeyboardModifiers flags) {
    std::uint32_t mask = 0;
    if (flags & Qt::ControlModifier) {
        mask |= hotKeyCodes::controlBit;
    }
    if (flags & Qt::AltModifier) {
        mask |= hotKeyCodes::optionBit;
    }
    if (flags & Qt::ShiftModifier) {
        mask |= hotKeyCodes::shiftBit;
    }
    if (flags & Qt::MetaModifier) {
        mask |= hotKeyCodes::commandBit;
    }
    return mask;
}

} // namespace harbinet
