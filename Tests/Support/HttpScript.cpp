#include "HttpScript.h"

#include <utility>

namespace harbinet::test {

void HttpScript::add(const std::string& method, const std::string& pathPattern, Handler handler, bool once) {
    std::lock_guard lock(mutex_);
    rules_.push_back(Rule{method, std::regex(pathPattern), std::move(handler), once, false});
}

void HttpScript::on(const std::string& method, const std::string& pathPattern, ScriptedReply reply) {
    add(
        method, pathPattern, [reply = std::move(reply)](const RecordedRequest&) { return reply; }, false);
}

void HttpScript::once(const std::string& method, const std::string& pathPattern, ScriptedReply reply) {
    add(
        method, pathPattern, [reply = std::move(reply)](const RecordedRequest&) { return reply; }, true);
}

void HttpScript::onRequest(const std::string& method, const std::string& pathPattern, Handler handler) {
    add(method, pathPattern, std::move(handler), false);
}

ScriptedReply HttpScript::answer(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        for (auto& rule : rules_) {
            if (rule.spent || (rule.method != "*" && rule.method != request.method) ||
                !std::regex_match(request.path, rule.path)) {
                continue;
            }
            rule.spent = rule.once;
            handler = rule.handler;
            break;
        }
    }
    if (!handler) {
        return ScriptedReply::text("no scripted reply", 404);
    }
    return handler(request); // outside the lock: a handler may add rules
}

} // namespace harbinet::test
