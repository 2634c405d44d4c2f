// The in-app sign-in window as a process of its own. The web engine needs OpenGL contexts shared
// from the moment the application object exists, which would load the graphics drivers into
// every start of the calendar; instead the program starts itself with `childSwitch` for each web
// sign-in, hands it the redirect URI, the page, the service's name and the time limits on
// standard input (never on the command line, where other users could read them), and reads the
// one outcome line the window process writes.
//
// One web sign-in is open at a time: starting another cancels the first.
#pragma once

#include "App/Model/SignInContract.h"
#include "Features/SignIn/WebViewSignIn.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::signInWindowProcess {

inline constexpr char childSwitch[] = "--sign-in-window";

// Whether the program was started as a sign-in window process.
bool isChild(int argc, char** argv);

// The sign-in window process's `main`: reads the two lines, shows the window, writes the outcome.
int childMain(int argc, char** argv);

// One web sign-in: the window of `serviceName` shows `url` and waits for `redirect`.
struct Request {
    std::string serviceName;
    std::string redirect;
    std::string url;
    WebViewSignIn::Limits limits;
};

// Starts a window process (`program` with `childSwitch`; by default this program) for the
// request and blocks the calling (non-GUI) thread until it has answered. Returns the caught
// address with the request's redirect as the redirect URI; throws SyncError when the window is
// closed, another sign-in starts, the page cannot load, time runs out or the process gives no
// answer, and SyncStopped when the application quits.
SignInRedirect run(const Request& request, const QString& program = {});

// The outcome as the window process writes it: one line, no line breaks inside.
std::string outcomeLine(const WebViewSignIn::Outcome& outcome);

// The outcome a line names, or nothing for any other text.
std::optional<WebViewSignIn::Outcome> parseOutcomeLine(std::string_view line);

} // namespace harbinet::signInWindowProcess
