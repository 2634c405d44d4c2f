// The panel's place among the X11 workspaces, which Qt has no setting for.
#include "App/Desktop/X11Workspace.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <xcb/xcb.h>

namespace harbinet::x11Workspace {

namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFFu;
// _NET_WM_STATE actions and the "normal application" source indication of EWMH.
constexpr std::uint32_t stateRemove = 0;
constexpr std::uint32_t stateAdd = 1;
constexpr std::uint32_t sourceApplication = 1;
// The xcb platform's window type flag for _NET_WM_WINDOW_TYPE_DESKTOP.
constexpr int desktopWindowType = 0x2;

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    const xcb_query_tree_cookie_t cookie = xcb_query_tree(c, window);
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, cookie, nullptr);
    if (!reply) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t root = reply->root;
    std::free(reply);
    return root;
}

// The workspace shown now (_NET_CURRENT_DESKTOP on the root window), 0 when unknown.
std::uint32_t currentDesktop(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t current = atom(c, "_NET_CURRENT_DESKTOP");
    if (current == XCB_ATOM_NONE) {
        return 0;
    }
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, root, current, XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::uint32_t desktop = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        std::memcpy(&desktop, xcb_get_property_value(reply), sizeof desktop);
    }
    std::free(reply);
    return desktop;
}

bool isMapped(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool mapped = reply != nullptr && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::uint32_t d0, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    // xcb_send_event copies 32 bytes, the size of every X11 event.
    char buffer[32];
    static_assert(sizeof event == sizeof buffer);
    std::memcpy(buffer, &event, sizeof buffer);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   buffer);
}

} // namespace

bool available() {
    return connection() != nullptr;
}

bool apply(QWidget& window, bool all, bool onDesktop) {
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    // The platform window's own id: Qt may make a new X11 window when it shows one whose flags
    // changed, and the widget's cached id then names the old one.
    const auto id = static_cast<xcb_window_t>(window.windowHandle() != nullptr ? window.windowHandle()->winId()
                                                                               : window.winId());
    const xcb_window_t root = rootOf(c, id);
    if (root == XCB_WINDOW_NONE) {
        return false;
    }
    // Qt makes a new X11 window when it shows one whose flags changed, after the show event,
    // and writes the window type there from this property of the window (the xcb platform's
    // "_q_xcb_wm_window_type", 2 = desktop): set, the new window is of the desktop's type from
    // its first map, which is when a window manager reads the type.
    if (QWindow* handle = window.windowHandle()) {
        handle->setProperty("_q_xcb_wm_window_type", onDesktop ? desktopWindowType : 0);
    }
    const xcb_atom_t desktopAtom = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t stickyAtom = atom(c, "_NET_WM_STATE_STICKY");
    const xcb_atom_t skipTaskbarAtom = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPagerAtom = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t type = atom(c, onDesktop ? "_NET_WM_WINDOW_TYPE_DESKTOP" : "_NET_WM_WINDOW_TYPE_UTILITY");
    const std::uint32_t desktop = all ? allDesktops : currentDesktop(c, root);

    // For a window not mapped yet: the window manager reads these when it maps the window. The
    // state list is merged with the states Qt sets from the window's flags when it maps it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, typeAtom, XCB_ATOM_ATOM, 32, 1, &type);
    std::uint32_t states[3] = {skipTaskbarAtom, skipPagerAtom, stickyAtom};
    if (!isMapped(c, id)) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32, all ? 3 : 2, states);
    }
    // For a mapped window: ask the window manager.
    sendToRoot(c, root, id, desktopAtom, desktop, sourceApplication, 0, 0);
    sendToRoot(c, root, id, stateAtom, all ? stateAdd : stateRemove, stickyAtom, 0, sourceApplication);
    sendToRoot(c, root, id, stateAtom, stateAdd, skipTaskbarAtom, skipPagerAtom, sourceApplication);
    xcb_flush(c);
    return true;
}

} // namespace harbinet::x11Workspace
