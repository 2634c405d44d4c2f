// The browser function the settings window hands to an OAuth sign-in.
//
// Providers that sign in through the user's own browser get a loopback listener (the page
// opens through the desktop's default browser); once the provider has redirected to it, the
// window the sign-in was started from is brought back to the front, as far as the desktop
// allows (see bringToFront). Providers that name the web window get the in-app sign-in window,
// titled after the service. The function may be called from any thread except the GUI thread,
// which it needs free: the window lives there, and so does opening the browser.
#pragma once

#include "App/Model/SignInContract.h"

namespace harbinet::signIn {

SignInBrowser browser();
// The same with another opener of the loopback sign-in's page than the desktop's browser.
SignInBrowser browser(LoopbackSignIn::Opener open);

// Whether this build can show the in-app sign-in window (it is built with the web engine).
bool hasWebWindow();

} // namespace harbinet::signIn
