#include "MockHttpServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace harbinet::test {
namespace {

bool isConnectionNote(const std::string& name) {
    // cpp-httplib files the peer's and its own address among the request's headers.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

bool isContentType(const std::string& name) {
    static constexpr std::string_view wanted = "content-type";
    return name.size() == wanted.size() &&
           std::equal(name.begin(), name.end(), wanted.begin(),
                      [](unsigned char a, char b) { return std::tolower(a) == b; });
}

RecordedRequest record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    const auto question = request.target.find('?');
    recorded.path = request.target.substr(0, question);
    if (question != std::string::npos) {
        recorded.query = request.target.substr(question + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isConnectionNote(name)) {
            recorded.headers.emplace_back(name, value);
        }
    }
    recorded.body = request.body;
    return recorded;
}

} // namespace

struct MockHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    HttpScript script;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RecordedRequest> requests;
    bool stopping = false;

    void handle(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded = record(request);
        {
            std::lock_guard lock(mutex);
            requests.push_back(recorded);
        }
        changed.notify_all();

        const ScriptedReply reply = script.answer(recorded);
        if (reply.delay.count() > 0) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, reply.delay, [this] { return stopping; });
        }

        response.status = reply.status;
        std::string contentType = "text/plain";
        std::optional<std::size_t> cutAfter;
        for (const auto& [name, value] : reply.headers) {
            if (isContentType(name)) {
                contentType = value;
            } else if (name == ScriptedReply::cutAfterHeader) {
                cutAfter = std::stoul(value);
            } else {
                response.set_header(name, value);
            }
        }
        if (cutAfter) {
            auto body = std::make_shared<std::string>(reply.body);
            const std::size_t sent = std::min(*cutAfter, body->size());
            response.set_content_provider(
                body->size(), contentType,
                [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset < sent) {
                        sink.write(body->data() + offset, sent - offset);
                        return true;
                    }
                    return false; // cpp-httplib then closes the connection with the body unfinished
                });
        } else if (reply.chunked) {
            auto body = std::make_shared<std::string>(reply.body);
            response.set_chunked_content_provider(
                contentType, [body](std::size_t offset, httplib::DataSink& sink) {
                    constexpr std::size_t piece = 1024;
                    if (offset < body->size()) {
                        sink.write(body->data() + offset, std::min(piece, body->size() - offset));
                    } else {
                        sink.done();
                    }
                    return true;
                });
        } else {
            response.set_content(reply.body, contentType);
        }
    }
};

MockHttpServer::MockHttpServer() : impl_(std::make_unique<Impl>()) {
    impl_->server.set_keep_alive_timeout(1);
    // Routes rather than a pre-routing handler: only routes see the request body. HEAD is
    // answered by the GET route.
    const auto handler = [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
        impl->handle(request, response);
    };
    auto& server = impl_->server;
    server.Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler);
    server.Delete(".*", handler).Options(".*", handler);
    // bind_to_any_port also listens, so requests queue in the backlog before the accept loop runs.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) {
        throw std::runtime_error("mock server: cannot bind 127.0.0.1");
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
    // cpp-httplib's stop() does nothing until the accept loop has marked itself running, so a
    // server stopped right away would otherwise leave that loop waiting in accept() for ever.
    for (int waited = 0; !impl_->server.is_running(); ++waited) {
        if (waited == 10'000) {
            impl_->thread.detach();
            throw std::runtime_error("mock server: the accept loop did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

MockHttpServer::~MockHttpServer() {
    stop();
}

void MockHttpServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

int MockHttpServer::port() const {
    return impl_->port;
}

std::string MockHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string MockHttpServer::url(std::string_view pathAndQuery) const {
    return baseUrl() + std::string(pathAndQuery);
}

void MockHttpServer::on(const std::string& method, const std::string& pathPattern, ScriptedReply reply) {
    impl_->script.on(method, pathPattern, std::move(reply));
}

void MockHttpServer::once(const std::string& method, const std::string& pathPattern, ScriptedReply reply) {
    impl_->script.once(method, pathPattern, std::move(reply));
}

void MockHttpServer::onRequest(const std::string& method, const std::string& pathPattern,
                               HttpScript::Handler handler) {
    impl_->script.onRequest(method, pathPattern, std::move(handler));
}

std::vector<RecordedRequest> MockHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t MockHttpServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

bool MockHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->requests.size() >= count; });
}

} // namespace harbinet::test
