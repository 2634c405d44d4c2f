// Stands between a service double's routes and the mock server and, when armed, answers one
// chosen request (and, for a fault that lasts, the ones right after it) with a fault instead
// of letting the double serve it. The double never sees a faulted request, so the service's
// data stays as it was: what the connector does with the fault is all that changes.
//
// The request a fault hits is picked by the moment of the run: the first request, the first
// request for a further page of a pull, or the second request of a push; or by a test's own
// choice of request (a list, a path). Token requests are never faulted and never counted, so a
// session can always renew its access token. Thread-safe.
#pragma once

#include "Support/MockHttpServer.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace harbinet::test {

class FaultGate {
public:
    // What a route of a double serves.
    enum class Role { token, calendars, firstPage, nextPage, push, other };
    enum class Moment { firstRequest, midPull, midPush };

    struct Injection {
        std::function<ScriptedReply(const RecordedRequest&)> reply; // the fault's answer to a request
        int times = 1;                                              // requests in a row that get it
        bool replaysPage = false; // instead: the answer of the pull page before, again
    };

    explicit FaultGate(MockHttpServer& server) : server_(server) {}

    // The role of a request, for routes whose requests differ by their query (a page cursor).
    using RoleOf = std::function<Role(const RecordedRequest&)>;

    void route(const std::string& method, const std::string& pathPattern, Role role,
               HttpScript::Handler handler);
    void route(const std::string& method, const std::string& pathPattern, RoleOf roleOf,
               HttpScript::Handler handler);

    void arm(Moment moment, Injection injection);
    // Arms for a request of a kind rather than a moment: the first one `picks` says yes to.
    using Picker = std::function<bool(Role, const RecordedRequest&)>;
    void arm(Picker picks, Injection injection);
    void disarm();
    // The armed fault hit a request.
    bool fired() const;
    // Requests that reached the double after the fault's last injected answer.
    std::size_t requestsAfterFault() const;

private:
    ScriptedReply answer(Role role, const RecordedRequest& request, const HttpScript::Handler& handler);
    std::optional<ScriptedReply> injected(Role role, const RecordedRequest& request);
    bool hits(Role role, const RecordedRequest& request);

    MockHttpServer& server_;
    mutable std::mutex mutex_;
    std::optional<Moment> moment_;
    Picker picks_; // instead of moment_
    Injection injection_;
    std::size_t seen_ = 0;
    std::size_t pushes_ = 0;
    int remaining_ = 0;
    bool fired_ = false;
    std::size_t after_ = 0;
    std::optional<ScriptedReply> lastPage_;
};

} // namespace harbinet::test
