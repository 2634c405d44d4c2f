// A scripted HTTP server on 127.0.0.1 at an ephemeral port, for tests that drive the real
// transport. It records every request and answers from its script (see HttpScript). It
// listens from construction until stop() or destruction; a delayed answer is cut short by
// stop(), so tearing down never waits on a sleeping handler.
//
// cpp-httplib quirks to know when checking recorded requests: header values arrive
// percent-decoded, a header sent with an empty value is not recorded, and headers come back
// sorted by name rather than in the order sent (use FakeHttpTransport for exact checks).
#pragma once

#include "HttpScript.h"
#include "RecordedRequest.h"
#include "ScriptedReply.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet::test {

class MockHttpServer {
public:
    MockHttpServer();
    ~MockHttpServer();
    MockHttpServer(const MockHttpServer&) = delete;
    MockHttpServer& operator=(const MockHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;
    // baseUrl() followed by `pathAndQuery`, which starts with "/".
    std::string url(std::string_view pathAndQuery) const;

    void on(const std::string& method, const std::string& pathPattern, ScriptedReply reply);
    void once(const std::string& method, const std::string& pathPattern, ScriptedReply reply);
    void onRequest(const std::string& method, const std::string& pathPattern, HttpScript::Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Blocks until at least `count` requests have arrived or `limit` passed; true if they did.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace harbinet::test
