// The panel's place among the X11 workspaces, which Qt has no setting for.
//
// EWMH (the Extended Window Manager Hints): a window on every workspace has _NET_WM_DESKTOP
// 0xFFFFFFFF and the _NET_WM_STATE_STICKY state; a window that wants no taskbar entry has
// _NET_WM_STATE_SKIP_TASKBAR. Before a window is mapped the window manager reads
// _NET_WM_DESKTOP from the window's own property; once mapped, changes go to the window manager
// as client messages on the root window. Both are sent, so the call works at any time.
//
// On any platform but xcb (Wayland, offscreen) there is nothing to ask and the calls do nothing.
#pragma once

class QWidget;

namespace harbinet::x11Workspace {

// True when the application runs on an X11 display.
bool available();

// Puts the top-level `window` on every workspace (`all`) or only on the current one, and keeps
// it out of the taskbar. Returns false when there is no X11 display.
bool apply(QWidget& window, bool all);

} // namespace harbinet::x11Workspace
