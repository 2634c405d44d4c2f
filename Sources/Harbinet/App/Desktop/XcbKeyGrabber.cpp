// A key grab on the X server's root window, through Qt's own xcb connection.
#include "App/Desktop/XcbKeyGrabber.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace harbinet {

namespace {

constexpr std::uint32_t kNumLockKeysym = 0xff7f; // XK_Num_Lock
constexpr std::uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* qtX11Connection() {
#if QT_CONFIG(xcb)
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
            return x11->connection();
        }
    }
#endif
    return nullptr;
}

// Every keycode of the current keyboard mapping that produces `keysym` at any level.
std::optional<std::uint8_t> keycodeFor(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!mapping) {
        return std::nullopt;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int i = 0; i < count; ++i) {
        for (int level = 0; level < perCode; ++level) {
            if (syms[i * perCode + level] == keysym) {
                return static_cast<std::uint8_t>(setup->min_keycode + i);
            }
        }
    }
    return std::nullopt;
}

// The modifier bit NumLock is mapped to (usually Mod2), or 0 when the keyboard has none.
std::uint16_t numLockMask(xcb_connection_t* c) {
    const auto numLock = keycodeFor(c, kNumLockKeysym);
    if (!numLock) {
        return 0;
    }
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping) {
        return 0;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            if (codes[modifier * perModifier + k] == *numLock) {
                return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

} // namespace

XcbKeyGrabber::XcbKeyGrabber() : connection_(qtX11Connection()) {
    if (!connection_) {
        return;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    root_ = screens.data->root;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XcbKeyGrabber::~XcbKeyGrabber() {
    if (!connection_) {
        return;
    }
    ungrab();
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

std::vector<std::uint16_t> XcbKeyGrabber::lockVariants() const {
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

std::optional<std::string> XcbKeyGrabber::grab(const X11KeyCombination& combination) {
    if (!connection_) {
        return std::string("no X11 display; global key grabs need an X11 session");
    }
    ungrab();
    const auto keycode = keycodeFor(connection_, combination.keysym);
    if (!keycode) {
        return "no key of this keyboard gives the keysym 0x" +
               QByteArray::number(combination.keysym, 16).toStdString();
    }
    numLockMask_ = numLockMask(connection_);
    keycode_ = *keycode;
    modifiers_ = combination.modifiers;

    std::vector<std::uint16_t> done;
    for (const std::uint16_t variant : lockVariants()) {
        const auto cookie =
            xcb_grab_key_checked(connection_, 1, root_, static_cast<std::uint16_t>(modifiers_ | variant),
                                 keycode_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (error) {
            for (const std::uint16_t undo : done) {
                xcb_ungrab_key(connection_, keycode_, root_, static_cast<std::uint16_t>(modifiers_ | undo));
            }
            xcb_flush(connection_);
            if (error->error_code == XCB_ACCESS) {
                return std::string("the key combination is already taken by another application");
            }
            return "the X server refused the grab (error " + std::to_string(error->error_code) + ")";
        }
        done.push_back(variant);
    }
    xcb_flush(connection_);
    grabbed_ = true;
    return std::nullopt;
}

void XcbKeyGrabber::ungrab() {
    if (!connection_ || !grabbed_) {
        return;
    }
    for (const std::uint16_t variant : lockVariants()) {
        xcb_ungrab_key(connection_, keycode_, root_, static_cast<std::uint16_t>(modifiers_ | variant));
    }
    xcb_flush(connection_);
    grabbed_ = false;
}

void XcbKeyGrabber::setPressHandler(std::function<void()> handler) {
    onPress_ = std::move(handler);
}

bool XcbKeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!grabbed_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (press->detail != keycode_ || (press->state & kRelevantModifiers) != modifiers_) {
        return false;
    }
    if (onPress_) {
        onPress_();
    }
    return true;
}

} // namespace harbinet
