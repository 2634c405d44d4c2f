// One scripted answer of a MockHttpServer or FakeHttpTransport.
#pragma once

#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/TransportError.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace harbinet::test {

struct ScriptedReply {
    int status = 200;
    HttpHeaders headers;
    std::string body;
    // Mock server only: wait this long before answering (cut short when the server stops).
    std::chrono::milliseconds delay{0};
    // Mock server only: send the body chunked, without a Content-Length.
    bool chunked = false;
    // Fake transport only: throw this instead of answering.
    std::optional<TransportError::Code> transportError;

    static ScriptedReply json(std::string body, int status = 200) {
        return ScriptedReply{status, {{"Content-Type", "application/json"}}, std::move(body), {}, false, {}};
    }
    static ScriptedReply text(std::string body, int status = 200) {
        return ScriptedReply{status, {{"Content-Type", "text/plain"}}, std::move(body), {}, false, {}};
    }
    // Mock server only: a 200 whose headers announce the whole of `body` but whose connection
    // drops after its first `sent` bytes (0: right after the headers). The mock server reads
    // the pseudo-header below and never sends it.
    static constexpr const char* cutAfterHeader = "X-Mock-Cut-After";
    static ScriptedReply cutOff(std::string body, std::size_t sent) {
        ScriptedReply reply = json(std::move(body));
        reply.headers.emplace_back(cutAfterHeader, std::to_string(sent));
        return reply;
    }
    static ScriptedReply failure(TransportError::Code code) {
        ScriptedReply reply;
        reply.transportError = code;
        return reply;
    }
};

} // namespace harbinet::test
