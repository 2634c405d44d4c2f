// The one system-wide key combination that shows or hides the desktop panel.
//
// The combination comes from three preferences ("HotkeyEnabled", "HotkeyCode",
// "HotkeyModifiers"); hotKeyCodes maps the stored codes to X11. `registerHotKey` is called at
// launch and again by the settings whenever the user turns the key on or off or records a new
// combination; each call replaces the previous grab. A press emits `pressed` from the event
// loop, never from inside the native event filter. When the grab cannot be made (no X11
// display, a key the table does not know, a combination another program holds) the reason is
// logged and the application goes on without a hot key.
#pragma once

#include "App/Desktop/KeyGrabber.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace harbinet {

class Preferences;

class GlobalHotKey final : public QObject {
    Q_OBJECT

public:
    // Grabs through the X server of the running QGuiApplication.
    explicit GlobalHotKey(Preferences& preferences, QObject* parent = nullptr);
    GlobalHotKey(Preferences& preferences, std::unique_ptr<KeyGrabber> grabber, QObject* parent = nullptr);
    ~GlobalHotKey() override;

    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // Releases any grab, then grabs the stored combination when the hot key is enabled.
    // True when a grab is in place afterwards.
    bool registerHotKey();
    // Releases the grab, if any.
    void unregisterHotKey();
    bool isRegistered() const { return registered_; }

    // The "HotkeyEnabled" preference: on unless stored as false.
    bool enabled() const;
    // The effective combination as the settings show it, "Ctrl+Alt+Super+L".
    QString displayString() const;

    // The stored modifier mask of a key event's modifiers: Ctrl → 0x1000, Alt → 0x800,
    // Shift → 0x200, Meta (Super) → 0x100; others (keypad, group switch) are ignored.
    static std::uint32_t storedModifiers(Qt::KeyboardModifiers flags);

signals:
    void pressed();

private:
    Preferences& preferences_;
    std::unique_ptr<KeyGrabber> grabber_;
    bool registered_ = false;
};

} // namespace harbinet
