#include "FakeHttpTransport.h"

#include <utility>

namespace harbinet::test {

HttpTransport FakeHttpTransport::transport() {
    return [this](const HttpRequest& request) { return send(request); };
}

void FakeHttpTransport::on(const std::string& method, const std::string& pathPattern, ScriptedReply reply) {
    script_.on(method, pathPattern, std::move(reply));
}

void FakeHttpTransport::once(const std::string& method, const std::string& pathPattern, ScriptedReply reply) {
    script_.once(method, pathPattern, std::move(reply));
}

void FakeHttpTransport::onRequest(const std::string& method, const std::string& pathPattern,
                                  HttpScript::Handler handler) {
    script_.onRequest(method, pathPattern, std::move(handler));
}

std::vector<HttpRequest> FakeHttpTransport::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeHttpTransport::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

RecordedRequest FakeHttpTransport::recorded(const HttpRequest& request) {
    RecordedRequest recorded{request.method, "/", "", request.headers, request.body};
    std::string rest = request.url;
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) {
        const auto pathStart = rest.find_first_of("/?#", scheme + 3);
        rest = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    }
    rest = rest.substr(0, rest.find('#'));
    const auto question = rest.find('?');
    recorded.path = rest.substr(0, question);
    if (recorded.path.empty()) {
        recorded.path = "/";
    }
    if (question != std::string::npos) {
        recorded.query = rest.substr(question + 1);
    }
    return recorded;
}

HttpResponse FakeHttpTransport::send(const HttpRequest& request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const ScriptedReply reply = script_.answer(recorded(request));
    if (reply.transportError) {
        throw TransportError(*reply.transportError);
    }
    if (request.bodySink != nullptr && reply.status >= 200 && reply.status <= 299) {
        request.bodySink->write(reply.body);
        return HttpResponse{reply.status, reply.headers, "", request.url};
    }
    return HttpResponse{reply.status, reply.headers, reply.body, request.url};
}

} // namespace harbinet::test
