// The browser function the settings window hands to an OAuth sign-in.
//
// Providers that sign in through the user's own browser get a loopback listener (the page
// opens through the desktop's default browser); providers that name the web window get the
// in-app sign-in window. The function may be called from any thread except the GUI thread,
// which it needs free: the window lives there, and so does opening the browser.
#pragma once

#include "Sync/OAuth/SignInBrowser.h"

namespace harbinet::signIn {

SignInBrowser browser();

// Whether this build can show the in-app sign-in window (it is built with the web engine).
bool hasWebWindow();

} // namespace harbinet::signIn
