// An in-process HTTP peer for exact request checks: connectors under test send through
// transport(), which records each HttpRequest as it was built and answers from the script
// (see HttpScript) without any socket. A reply with `transportError` throws that error. A
// 2xx body goes to the request's body sink when it names one. Redirects are never followed:
// a scripted 302 comes back as it is.
#pragma once

#include "HttpScript.h"
#include "ScriptedReply.h"
#include "Sync/Transport/HttpTransport.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace harbinet::test {

class FakeHttpTransport {
public:
    FakeHttpTransport() = default;
    FakeHttpTransport(const FakeHttpTransport&) = delete;
    FakeHttpTransport& operator=(const FakeHttpTransport&) = delete;

    // A transport bound to this fake; the fake must outlive every use of it.
    HttpTransport transport();

    void on(const std::string& method, const std::string& pathPattern, ScriptedReply reply);
    void once(const std::string& method, const std::string& pathPattern, ScriptedReply reply);
    void onRequest(const std::string& method, const std::string& pathPattern, HttpScript::Handler handler);

    std::vector<HttpRequest> requests() const;
    std::size_t requestCount() const;

    // Splits an absolute URL into what a server would see as path and query.
    static RecordedRequest recorded(const HttpRequest& request);

private:
    HttpResponse send(const HttpRequest& request);

    HttpScript script_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

} // namespace harbinet::test
