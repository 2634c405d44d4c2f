// A key grab on the X server's root window, through Qt's own xcb connection.
//
// The combination is grabbed four times, with and without CapsLock and NumLock, because X
// matches a grab's modifiers exactly and either lock would otherwise disable the hot key.
// Presses arrive as native events on Qt's connection, which this filter picks out. Without
// an X11 display (the offscreen platform, a Wayland session) every grab fails with a reason.
#pragma once

#include "App/Desktop/KeyGrabber.h"

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace harbinet {

class XcbKeyGrabber final : public KeyGrabber, public QAbstractNativeEventFilter {
public:
    // Uses the X11 connection of the running QGuiApplication, when there is one.
    XcbKeyGrabber();
    ~XcbKeyGrabber() override;

    XcbKeyGrabber(const XcbKeyGrabber&) = delete;
    XcbKeyGrabber& operator=(const XcbKeyGrabber&) = delete;

    std::optional<std::string> grab(const X11KeyCombination& combination) override;
    void ungrab() override;
    void setPressHandler(std::function<void()> handler) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::vector<std::uint16_t> lockVariants() const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint16_t numLockMask_ = 0;
    bool grabbed_ = false;
    std::uint8_t keycode_ = 0;
    std::uint16_t modifiers_ = 0;
    std::function<void()> onPress_;
};

} // namespace harbinet
