// The panel's place among the X11 workspaces, which Qt has no setting for.
//
// EWMH (the Extended Window Manager Hints): a window on every workspace has _NET_WM_DESKTOP
// 0xFFFFFFFF and the _NET_WM_STATE_STICKY state; a window that wants no taskbar or pager entry
// has _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER; a window that belongs to the
// desktop itself, which "Show Desktop" leaves in place, has the window type
// _NET_WM_WINDOW_TYPE_DESKTOP. Before a window is mapped the window manager reads these from the
// window's own properties; once mapped, changes go to the window manager as client messages on
// the root window. Both are sent, so the call works at any time. A window manager erases the
// desktop and state properties when it lets a window go (EWMH: "withdrawn"), so a window that
// is hidden and shown again (a change of its Qt flags) must be placed again once it is mapped.
//
// On any platform but xcb (Wayland, offscreen) there is nothing to ask and the calls do nothing.
#pragma once

class QWidget;

namespace harbinet::x11Workspace {

// True when the application runs on an X11 display.
bool available();

// Puts the top-level `window` on every workspace (`all`) or only on the current one, keeps it
// out of the taskbar and the pager, and gives it the desktop's window type (`onDesktop`) or the
// utility type of a Qt tool window. Returns false when there is no X11 display.
bool apply(QWidget& window, bool all, bool onDesktop = false);

} // namespace harbinet::x11Workspace
