// The X11 peer of the sign-in window tests; see X11Peer.h.
#include "X11Peer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <xcb/xcb.h>

namespace harbinet::test {
namespace {

// Speaks to the X server over a connection of its own, mostly in blocking round trips: a request
// is sent and its reply awaited at once. xcb hands replies over as malloc'ed memory, so each is
// wrapped by own() and released with free. A null reply means that the request failed, and the
// methods turn it into an empty result. waitForWindow supplies the window id that motifHints and
// requestClose take.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

} // namespace

X11Peer::X11Peer() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    // Returning here leaves root_ at 0, and connected() stays false.
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
}

X11Peer::~X11Peer() {
    // Needed after a failed connect as well, because the error object is also freed this way.
    xcb_disconnect(connection_);
}

bool X11Peer::connected() const {
    return xcb_connection_has_error(connection_) == 0 && root_ != 0;
}

std::uint32_t X11Peer::atom(const char* name) {
    auto reply = own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

std::string X11Peer::textProperty(std::uint32_t window, std::uint32_t property) {
    auto reply = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    // A property that is not set comes back with format 0, and text has format 8. The 1024 in the
    // request counts 32-bit units, so at most 4096 bytes are read.
    if (!reply || reply->format != 8) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::optional<X11Peer::Window> X11Peer::waitForWindow(const std::string& prefix,
                                                      std::chrono::milliseconds limit) {
    const std::uint32_t netWmName = atom("_NET_WM_NAME");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (connected() && std::chrono::steady_clock::now() < deadline) {
        // `children` points into this reply, so `tree` has to outlive the loop over it.
        auto tree = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        for (int i = 0; i < count; ++i) {
            auto attributes = own(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
            // A window can be destroyed between the tree query and this one; its reply is then
            // null and the window is skipped.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            std::string title = textProperty(children[i], netWmName);
            if (title.empty()) {
                title = textProperty(children[i], XCB_ATOM_WM_NAME);
            }
            if (title.starts_with(prefix)) {
                return Window{children[i], title};
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

std::optional<X11Peer::MotifHints> X11Peer::motifHints(std::uint32_t window) {
    const std::uint32_t hintsAtom = atom("_MOTIF_WM_HINTS");
    auto reply = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, hintsAtom, hintsAtom, 0, 5), nullptr));
    // The length is in bytes: 12 are the three 32-bit values read below. A shorter property would
    // make values[2] read past the reply.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 12) {
        return std::nullopt;
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return MotifHints{values[0], values[1], values[2]};
}

void X11Peer::requestClose(std::uint32_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // xcb buffers requests, and no reply is awaited here that would push this one out.
    xcb_flush(connection_);
}

} // namespace harbinet::test
