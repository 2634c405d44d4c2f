// The answers of a scripted HTTP peer: rules of (method, path pattern) → reply, searched in
// the order they were added. A `once` rule answers one request and is then spent, so
// `once(401)` followed by `on(200)` answers 401 first and 200 after. A request no rule
// matches gets 404 with the body "no scripted reply". Thread-safe.
#pragma once

#include "RecordedRequest.h"
#include "ScriptedReply.h"

#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace harbinet::test {

class HttpScript {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    // `method` "*" matches any method; `pathPattern` is an ECMAScript regex matched against
    // the whole path (the query is not part of it).
    void on(const std::string& method, const std::string& pathPattern, ScriptedReply reply);
    void once(const std::string& method, const std::string& pathPattern, ScriptedReply reply);
    void onRequest(const std::string& method, const std::string& pathPattern, Handler handler);

    ScriptedReply answer(const RecordedRequest& request);

private:
    struct Rule {
        std::string method;
        std::regex path;
        Handler handler;
        bool once = false;
        bool spent = false;
    };

    void add(const std::string& method, const std::string& pathPattern, Handler handler, bool once);

    std::mutex mutex_;
    std::vector<Rule> rules_;
};

} // namespace harbinet::test
