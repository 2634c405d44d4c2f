// The fault gate: counts the requests of an armed run by role and swaps the chosen ones'
// answers for the fault's.
#include "FaultGate.h"

#include <utility>

namespace harbinet::test {

void FaultGate::route(const std::string& method, const std::string& pathPattern, Role role,
                      HttpScript::Handler handler) {
    route(
        method, pathPattern, [role](const RecordedRequest&) { return role; }, std::move(handler));
}

void FaultGate::route(const std::string& method, const std::string& pathPattern, RoleOf roleOf,
                      HttpScript::Handler handler) {
    server_.onRequest(
        method, pathPattern,
        [this, roleOf = std::move(roleOf), handler = std::move(handler)](const RecordedRequest& request) {
            return answer(roleOf(request), request, handler);
        });
}

void FaultGate::arm(Moment moment, Injection injection) {
    std::lock_guard lock(mutex_);
    moment_ = moment;
    picks_ = nullptr;
    injection_ = std::move(injection);
    seen_ = pushes_ = after_ = 0;
    remaining_ = 0;
    fired_ = false;
}

void FaultGate::arm(Picker picks, Injection injection) {
    std::lock_guard lock(mutex_);
    moment_.reset();
    picks_ = std::move(picks);
    injection_ = std::move(injection);
    seen_ = pushes_ = after_ = 0;
    remaining_ = 0;
    fired_ = false;
}

void FaultGate::disarm() {
    std::lock_guard lock(mutex_);
    moment_.reset();
    picks_ = nullptr;
}

bool FaultGate::fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

std::size_t FaultGate::requestsAfterFault() const {
    std::lock_guard lock(mutex_);
    return after_;
}

bool FaultGate::hits(Role role, const RecordedRequest& request) {
    ++seen_;
    if (picks_) {
        return picks_(role, request);
    }
    switch (*moment_) {
    case Moment::firstRequest:
        return seen_ == 1;
    case Moment::midPull:
        return role == Role::nextPage;
    case Moment::midPush:
        return role == Role::push && ++pushes_ == 2;
    }
    return false;
}

std::optional<ScriptedReply> FaultGate::injected(Role role, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    if ((!moment_ && !picks_) || role == Role::token) {
        return std::nullopt;
    }
    if (!fired_ && hits(role, request)) {
        fired_ = true;
        remaining_ = injection_.times;
    }
    if (fired_ && remaining_ > 0) {
        --remaining_;
        if (injection_.replaysPage && lastPage_) {
            return lastPage_;
        }
        return injection_.reply(request);
    }
    if (fired_) {
        ++after_;
    }
    return std::nullopt;
}

ScriptedReply FaultGate::answer(Role role, const RecordedRequest& request,
                                const HttpScript::Handler& handler) {
    if (auto fault = injected(role, request)) {
        return *fault;
    }
    ScriptedReply reply = handler(request);
    if (role == Role::firstPage || role == Role::nextPage) {
        std::lock_guard lock(mutex_);
        lastPage_ = reply;
    }
    return reply;
}

} // namespace harbinet::test
