// How SIGTERM and SIGINT end the application: always, and through the normal quit when it can.
//
// The first signal fires StopSignal::application() (a retry pause, a sign-in listener or any
// other wait on it ends at once) and hands the quit to the GUI thread through a socket pair,
// so the quit runs as normal code and not inside the signal handler. A GUI thread that is
// busy, or a quit that hangs, must not keep a session from ending, so the signal also arms a
// deadline: when the process still runs after `grace`, or a second signal comes, it ends at
// once. That cut loses nothing acknowledged: every store write is its own transaction.
#pragma once

#include <chrono>
#include <functional>

class QObject;

namespace harbinet::quitSignals {

inline constexpr std::chrono::seconds defaultGrace{10};

// Installs the handlers once per process; `quit` runs on the thread of `context`.
void install(QObject* context, std::function<void()> quit, std::chrono::seconds grace = defaultGrace);

} // namespace harbinet::quitSignals
