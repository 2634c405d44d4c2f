// Another X11 client on the test's display, doing to a program's windows what a window manager
// or a user would: find a top-level window by its title, read the hints it gave the window
// manager, and ask it to close. Its own connection, so it may run on any one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace harbinet::test {

class X11Peer {
public:
    // Connects to $DISPLAY; connected() tells whether that worked.
    X11Peer();
    ~X11Peer();
    X11Peer(const X11Peer&) = delete;
    X11Peer& operator=(const X11Peer&) = delete;

    bool connected() const;

    struct Window {
        std::uint32_t id = 0;
        std::string title; // _NET_WM_NAME, else WM_NAME
    };
    // The first mapped top-level window whose title starts with `prefix`, looked for until
    // `limit` has passed.
    std::optional<Window> waitForWindow(const std::string& prefix, std::chrono::milliseconds limit);

    // The window's Motif hints as the window manager reads them: the functions it may offer
    // (a minimise button among them), or none when the window set no such hints.
    struct MotifHints {
        std::uint32_t flags = 0;
        std::uint32_t functions = 0;
        std::uint32_t decorations = 0;
    };
    static constexpr std::uint32_t functionsFlag = 1u << 0;
    static constexpr std::uint32_t decorationsFlag = 1u << 1;
    static constexpr std::uint32_t resizeFunction = 1u << 1;
    static constexpr std::uint32_t minimizeFunction = 1u << 3;
    static constexpr std::uint32_t maximizeFunction = 1u << 4;
    static constexpr std::uint32_t closeFunction = 1u << 5;
    static constexpr std::uint32_t minimizeDecoration = 1u << 5;
    std::optional<MotifHints> motifHints(std::uint32_t window);

    // What the close button of a window manager sends: WM_DELETE_WINDOW (ICCCM 4.2.8.1).
    void requestClose(std::uint32_t window);

private:
    std::uint32_t atom(const char* name);
    std::string textProperty(std::uint32_t window, std::uint32_t property);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
};

} // namespace harbinet::test
