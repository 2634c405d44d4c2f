// The browser half of a sign-in for providers that redirect to a loopback address: a one-shot
// HTTP listener on 127.0.0.1 behind the user's default browser.
//
// run() binds a socket to 127.0.0.1 only, at a port the system picks, makes the authorization
// URL for "http://127.0.0.1:<port>", hands it to the opener (which shows it in the browser) and
// waits until the provider's redirect arrives. The listener runs on a thread of its own; it
// answers every connection with one page (see LoopbackExchange) and ends at the first of:
//   the redirect with this sign-in's state       → run() returns it (an "error" redirect too:
//                                                   the sign-in turns it into a failure);
//   the sign-in's time limit (600 s by default)  → SyncError::unauthorized("Sign-in timed out.");
//   the application quitting (its StopSignal)    → SyncStopped (reason `cancelled`);
//   a failure of the listening socket            → SyncError::unauthorized("The sign-in listener
//                                                   stopped (<reason>).").
// Only a callback that carries the `state` of the URL the listener made counts; any other
// request gets the 404 page and the sign-in goes on. A socket that cannot be set up at all
// fails run() with a std::system_error, and an opener that throws ends it with that error.
// The listening socket is closed at the first finish; the last answer is still delivered in
// full before the thread ends. Nothing here logs a request, a callback address or a code.
#pragma once

#include "Platform/StopSignal.h"
#include "Sync/OAuth/SignInBrowser.h"
#include "Util/Instant.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace harbinet {

struct LoopbackSignInLimits {
    Milliseconds signIn{600'000};   // the whole sign-in, counted from the start of the listener
    Milliseconds connection{5'000}; // one connection, from its acceptance to its request line
};

class LoopbackSignIn final {
public:
    // Shows the URL in the user's browser. Called on run()'s thread; it must not wait for the
    // browser (the application hands the URL to its main thread and returns).
    using Opener = std::function<void(const std::string& url)>;

    using Limits = LoopbackSignInLimits;

    // `stop` must outlive the object.
    explicit LoopbackSignIn(Opener open, Limits limits = {},
                            const StopSignal& stop = StopSignal::application());
    // Waits for the listener's thread, which ends within moments of the first finish.
    ~LoopbackSignIn();
    LoopbackSignIn(const LoopbackSignIn&) = delete;
    LoopbackSignIn& operator=(const LoopbackSignIn&) = delete;

    // One sign-in; blocks until it ends (see above). The redirect URI returned is
    // "http://127.0.0.1:<port>", the one the URL was made for. Once per object.
    SignInRedirect run(const AuthorizationURLMaker& makeURL);

    // A browser function that runs a new listener, at a new port, for every sign-in.
    static SignInBrowser browser(Opener open, Limits limits = {},
                                 const StopSignal& stop = StopSignal::application());

private:
    struct Connection;

    void listen(int socket, std::string redirect, std::string expectedState,
                std::chrono::steady_clock::time_point deadline);
    // Moves one connection on after poll() reported `revents` for it; the callback when its
    // answer ends the sign-in.
    std::optional<std::string> serve(Connection& connection, short revents, const std::string& redirect,
                                     const std::string& expectedState) const;
    // Accepts what waits in the backlog; an errno that ends the listener, or 0.
    int acceptAll(int socket, std::vector<Connection>& connections) const;
    // Ends the sign-in with its result; only the first call counts.
    void finish(SignInRedirect redirect);
    void fail(std::exception_ptr error);
    bool claimFinish();

    Opener open_;
    Limits limits_;
    const StopSignal& stop_;
    std::promise<SignInRedirect> result_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};
    int wakeRead_ = -1; // readable once the sign-in has finished, so the listener notices at once
    int wakeWrite_ = -1;
    std::thread thread_;
};

} // namespace harbinet
