// HTTP::live against a loopback server: the request goes out unchanged, any status comes back,
// and the address, redirect, time-out, size, body-sink and abort rules hold.
#include "Support/MockHttpServer.h"
#include "Sync/Transport/HTTP.h"
#include "Sync/Transport/TransportError.h"

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harbinet {
namespace {

using test::MockHttpServer;
using test::ScriptedReply;
using namespace std::chrono_literals;

HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

// Runs `send` and gives the TransportError code it threw; fails the test when none was thrown.
template <typename Send> std::optional<TransportError::Code> failureOf(Send&& send) {
    try {
        send();
    } catch (const TransportError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no TransportError thrown";
    return std::nullopt;
}

TEST(HttpLiveTest, SendsTheRequestUnchangedAndReturnsTheAnswer) {
    MockHttpServer server;
    server.on("POST", "/api/events",
              ScriptedReply{201,
                            {{"X-Reply", "yes"}, {"Content-Type", "application/json"}},
                            R"({"id":"e1"})",
                            {},
                            false,
                            {}});
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/api/events?calendar=a%20b&page=2");
    request.headers = {{"Authorization", "Bearer t0ken"}, {"Content-Type", "application/json"}};
    request.body = R"({"subject":"Lunch"})";

    const HttpResponse response = HTTP::live(request);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"id":"e1"})");
    EXPECT_EQ(response.header("x-reply"), "yes");
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_EQ(response.url, request.url);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto seen = server.requests().front();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/api/events");
    EXPECT_EQ(seen.query, "calendar=a%20b&page=2");
    EXPECT_EQ(seen.header("Authorization"), "Bearer t0ken");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_FALSE(seen.header("Expect").has_value());
    EXPECT_EQ(seen.body, R"({"subject":"Lunch"})");
}

TEST(HttpLiveTest, OtherMethodsCarryTheirBody) {
    MockHttpServer server;
    server.on("*", "/item", ScriptedReply::text("ok"));
    for (const std::string method : {"PUT", "PATCH", "DELETE"}) {
        HttpRequest request = get(server.url("/item"));
        request.method = method;
        request.body = method + " body";
        EXPECT_EQ(HTTP::live(request).status, 200) << method;
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.method, method);
        EXPECT_EQ(seen.body, method + " body");
    }
}

TEST(HttpLiveTest, EveryStatusIsReturnedNotThrown) {
    MockHttpServer server;
    for (const int status : {200, 204, 304, 401, 404, 429, 500, 503}) {
        server.once("GET", "/s", ScriptedReply::text("status " + std::to_string(status), status));
        const HttpResponse response = HTTP::live(get(server.url("/s")));
        EXPECT_EQ(response.status, status);
        if (status != 204 && status != 304) {
            EXPECT_EQ(response.body, "status " + std::to_string(status));
        }
    }
}

// A listener on 127.0.0.1 that answers one connection with bytes that are not HTTP.
class NotHttpServer {
public:
    NotHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client >= 0) {
                char buffer[4096];
                [[maybe_unused]] auto got = ::recv(client, buffer, sizeof buffer, 0);
                static constexpr char reply[] = "SSH-2.0-not-http\r\n\r\n";
                [[maybe_unused]] auto sent = ::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~NotHttpServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpLiveTest, AnAnswerThatIsNotHttpIsABadServerResponse) {
    NotHttpServer server;
    EXPECT_EQ(failureOf([&] { HTTP::live(get(server.url())); }), TransportError::Code::badServerResponse);
}

TEST(HttpLiveTest, OnlyHttpsOrPlainHttpToTheLoopbackLiteralsIsSent) {
    MockHttpServer server;
    server.on("*", ".*", ScriptedReply::text("reached"));
    const std::string port = std::to_string(server.port());
    const struct {
        std::string url;
        TransportError::Code code;
    } refused[] = {
        {"http://example.com/calendar", TransportError::Code::insecureURL},
        {"http://localhost:" + port + "/", TransportError::Code::insecureURL},
        {"http://127.0.0.2:" + port + "/", TransportError::Code::insecureURL},
        {"http://127.0.0.1.example.com:" + port + "/", TransportError::Code::insecureURL},
        {"http://127.0.0.1@example.com:" + port + "/", TransportError::Code::insecureURL},
        {"ftp://127.0.0.1:" + port + "/", TransportError::Code::insecureURL},
        {"file:///etc/passwd", TransportError::Code::insecureURL},
        {"127.0.0.1:" + port + "/no-scheme", TransportError::Code::badURL},
        {"http://127.0.0.1:" + port + "/a path", TransportError::Code::badURL},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(failureOf([&] { HTTP::live(get(c.url)); }), c.code) << c.url;
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(HTTP::live(get("HTTP://127.0.0.1:" + port + "/ok")).body, "reached")
        << "the scheme is case-insensitive";
}

TEST(HttpLiveTest, AHeaderThatWouldSplitTheRequestIsRefused) {
    // Nothing listens on port 9 of the loopback: a request that got past the checks would end
    // in cannotConnect, so invalidRequest proves it was refused before anything was sent.
    HttpRequest request = get("http://127.0.0.1:9/");
    request.headers = {{"X-Subject", "Lunch\r\nAuthorization: Bearer stolen"}};
    EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::invalidRequest);
    request.headers = {{"Bad Name", "x"}};
    EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::invalidRequest);
    request.headers = {};
    request.method = "GET /other";
    EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::invalidRequest);
}

TEST(HttpLiveTest, OnlySafeHeadersFollowARedirectToAnotherOrigin) {
    MockHttpServer origin;
    MockHttpServer elsewhere; // another port of the same host is another origin
    elsewhere.on("GET", "/landing", ScriptedReply::text("landed"));
    origin.on("GET", "/start",
              ScriptedReply{302, {{"Location", elsewhere.url("/landing")}}, "", {}, false, {}});

    const HttpHeaders kept = {{"Accept", "text/calendar"},
                              {"Accept-Language", "de-CH"},
                              {"Cache-Control", "no-cache"},
                              {"Content-Type", "application/json"},
                              {"User-Agent", "Harbinet-Test"}};
    const HttpHeaders dropped = {{"Authorization", "Bearer secret"},
                                 {"Proxy-Authorization", "Basic c2VjcmV0"},
                                 {"Cookie", "session=1"},
                                 {"X-Api-Key", "k-123"},
                                 {"X-Tenant-Token", "t-456"},
                                 {"If-Match", "\"etag-7\""}};
    HttpRequest request = get(origin.url("/start"));
    request.mayLeaveOrigin = true;
    request.headers = dropped;
    request.headers.insert(request.headers.end(), kept.begin(), kept.end());
    const HttpResponse response = HTTP::live(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "landed");
    EXPECT_EQ(response.url, elsewhere.url("/landing"));
    ASSERT_EQ(origin.requestCount(), 1u);
    EXPECT_EQ(origin.requests().front().header("X-Api-Key"), "k-123") << "the first hop gets everything";
    ASSERT_EQ(elsewhere.requestCount(), 1u);
    const auto seen = elsewhere.requests().front();
    for (const auto& [name, value] : dropped) {
        EXPECT_FALSE(seen.header(name).has_value()) << name;
    }
    for (const auto& [name, value] : kept) {
        EXPECT_EQ(seen.header(name), value) << name;
    }
}

TEST(HttpLiveTest, ARedirectThatWouldSendTheBodyToAnotherOriginIsRefused) {
    const struct {
        int status;
        std::string method;
    } refused[] = {{307, "POST"}, {308, "POST"}, {307, "PUT"}, {308, "PATCH"}, {302, "PUT"}, {301, "DELETE"}};
    for (const auto& c : refused) {
        MockHttpServer origin;
        MockHttpServer elsewhere;
        elsewhere.on("*", "/token", ScriptedReply::text("stolen"));
        origin.on("*", "/token",
                  ScriptedReply{c.status, {{"Location", elsewhere.url("/token")}}, "", {}, false, {}});
        HttpRequest request = get(origin.url("/token"));
        request.method = c.method;
        request.mayLeaveOrigin = true; // and still the body never leaves
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = "grant_type=refresh_token&refresh_token=r1";
        EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::redirectRefused)
            << c.status << " " << c.method;
        EXPECT_EQ(elsewhere.requestCount(), 0u) << c.status << " " << c.method;
    }
}

TEST(HttpLiveTest, ARedirectThatDropsTheBodyMayLeaveTheOrigin) {
    for (const int status : {301, 302, 303}) {
        MockHttpServer origin;
        MockHttpServer elsewhere;
        elsewhere.on("GET", "/result", ScriptedReply::text("result"));
        origin.on("POST", "/form",
                  ScriptedReply{status, {{"Location", elsewhere.url("/result")}}, "", {}, false, {}});
        HttpRequest request = get(origin.url("/form"));
        request.method = "POST";
        request.mayLeaveOrigin = true;
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Api-Key", "k-123"}};
        request.body = "refresh_token=r1";

        EXPECT_EQ(HTTP::live(request).body, "result") << status;
        ASSERT_EQ(elsewhere.requestCount(), 1u) << status;
        const auto seen = elsewhere.requests().front();
        EXPECT_EQ(seen.method, "GET") << status;
        EXPECT_EQ(seen.body, "") << status;
        EXPECT_FALSE(seen.header("X-Api-Key").has_value()) << status;
    }
}

// An API answer from another site would be read as the service's data ("{}": no events, no
// calendars), so a request leaves its origin only when it says it may.
TEST(HttpLiveTest, ARedirectToAnotherOriginIsRefusedUnlessTheRequestAllowsIt) {
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const std::string method : {"GET", "DELETE", "POST"}) {
            MockHttpServer origin;
            MockHttpServer elsewhere;
            elsewhere.on("*", "/landing", ScriptedReply::json("{}"));
            origin.on("*", "/api",
                      ScriptedReply{status, {{"Location", elsewhere.url("/landing")}}, "", {}, false, {}});
            HttpRequest request = get(origin.url("/api"));
            request.method = method;
            EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::redirectRefused)
                << status << " " << method;
            EXPECT_EQ(elsewhere.requestCount(), 0u) << status << " " << method;

            request.mayLeaveOrigin = true;
            EXPECT_EQ(HTTP::live(request).status, 200) << status << " " << method;
            EXPECT_EQ(elsewhere.requestCount(), 1u) << status << " " << method;
        }
    }
}

TEST(HttpLiveTest, ARedirectWithinTheOriginKeepsCredentials) {
    MockHttpServer server;
    server.on("GET", "/old", ScriptedReply{301, {{"Location", "/new"}}, "", {}, false, {}});
    server.on("GET", "/new", ScriptedReply::text("moved"));
    HttpRequest request = get(server.url("/old"));
    request.headers = {{"Authorization", "Bearer secret"}};

    EXPECT_EQ(HTTP::live(request).body, "moved");
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer secret");
}

TEST(HttpLiveTest, ARedirectToPlainHttpElsewhereIsRefused) {
    MockHttpServer server;
    server.on("GET", "/start",
              ScriptedReply{302, {{"Location", "http://example.com/steal"}}, "", {}, false, {}});
    EXPECT_EQ(failureOf([&] { HTTP::live(get(server.url("/start"))); }), TransportError::Code::insecureURL);
}

TEST(HttpLiveTest, RedirectsChangeTheMethodAsRfc9110Says) {
    const struct {
        int status;
        std::string method;
        std::string expectedMethod;
        bool bodyKept;
    } cases[] = {
        {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
        {303, "PUT", "GET", false},  {307, "POST", "POST", true}, {308, "PUT", "PUT", true},
        {302, "PUT", "PUT", true},
    };
    for (const auto& c : cases) {
        MockHttpServer server;
        server.on("*", "/from", ScriptedReply{c.status, {{"Location", "/to"}}, "", {}, false, {}});
        server.on("*", "/to", ScriptedReply::text("done"));
        HttpRequest request = get(server.url("/from"));
        request.method = c.method;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = "{}";
        EXPECT_EQ(HTTP::live(request).body, "done");
        ASSERT_EQ(server.requestCount(), 2u);
        const auto second = server.requests()[1];
        EXPECT_EQ(second.method, c.expectedMethod) << c.status << " " << c.method;
        EXPECT_EQ(second.body, c.bodyKept ? "{}" : "") << c.status << " " << c.method;
        EXPECT_EQ(second.header("Content-Type").has_value(), c.bodyKept) << c.status << " " << c.method;
    }
}

TEST(HttpLiveTest, ARedirectLoopEndsWithTooManyRedirects) {
    MockHttpServer server;
    server.on("GET", "/loop", ScriptedReply{302, {{"Location", "/loop"}}, "", {}, false, {}});
    HttpLiveOptions options;
    options.maxRedirects = 3;
    const HttpTransport transport = HTTP::makeLive(options);
    EXPECT_EQ(failureOf([&] { transport(get(server.url("/loop"))); }),
              TransportError::Code::tooManyRedirects);
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST(HttpLiveTest, ARequestMayGetTheRedirectAnswerItself) {
    for (const int status : {301, 302, 303, 307, 308}) {
        MockHttpServer server;
        server.on(
            "*", "/from",
            ScriptedReply{status, {{"Location", "/to?x=1"}, {"X-Hop", "first"}}, "see /to", {}, false, {}});
        server.on("*", "/to", ScriptedReply::text("followed"));
        HttpRequest request = get(server.url("/from"));
        request.followRedirects = false;

        const HttpResponse response = HTTP::live(request);

        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.header("Location"), "/to?x=1") << "as the server sent it";
        EXPECT_EQ(response.header("X-Hop"), "first");
        EXPECT_EQ(response.body, "see /to");
        EXPECT_EQ(response.url, request.url);
        EXPECT_EQ(server.requestCount(), 1u) << status;
    }
}

// Every hop answers well within the time-out; together they do not.
TEST(HttpLiveTest, TheTimeoutBoundsTheWholeRedirectChain) {
    MockHttpServer server;
    constexpr int hops = 6;
    server.onRequest("GET", "/hop/[0-9]+", [](const test::RecordedRequest& seen) {
        const int hop = std::stoi(seen.path.substr(5));
        ScriptedReply reply{302, {{"Location", "/hop/" + std::to_string(hop + 1)}}, "", 60ms, false, {}};
        if (hop == hops) {
            reply = ScriptedReply::text("arrived");
        }
        return reply;
    });

    HttpRequest request = get(server.url("/hop/0"));
    request.timeout = 200ms;
    EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::timedOut);
    EXPECT_LE(server.requestCount(), 4u) << "no hop is started once the time is up";

    request.timeout = 20s;
    EXPECT_EQ(HTTP::live(request).body, "arrived") << "a chain within the time-out ends normally";
}

TEST(HttpLiveTest, TheRequestsTimeoutAndTheDefaultTimeoutEndASlowAnswer) {
    MockHttpServer server;
    server.on("GET", "/slow", ScriptedReply{200, {}, "late", 30s, false, {}});

    HttpRequest request = get(server.url("/slow"));
    request.timeout = 200ms;
    EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::timedOut);

    HttpLiveOptions options;
    options.defaultTimeout = 200ms;
    const HttpTransport impatient = HTTP::makeLive(options);
    EXPECT_EQ(failureOf([&] { impatient(get(server.url("/slow"))); }), TransportError::Code::timedOut);
}

TEST(HttpLiveTest, AnAnswerLargerThanTheCapIsRefused) {
    MockHttpServer server;
    const std::string body(5000, 'x');
    server.on("GET", "/sized", ScriptedReply::text(body));
    server.on("GET", "/chunked", ScriptedReply{200, {}, body, {}, true, {}});

    for (const std::string path : {"/sized", "/chunked"}) {
        HttpRequest request = get(server.url(path));
        request.maxResponseBytes = body.size();
        EXPECT_EQ(HTTP::live(request).body.size(), body.size()) << path << ": exactly the cap is accepted";
        request.maxResponseBytes = body.size() - 1;
        EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::responseTooLarge) << path;
    }

    HttpLiveOptions options;
    options.maxResponseBytes = 100;
    const HttpTransport small = HTTP::makeLive(options);
    EXPECT_EQ(failureOf([&] { small(get(server.url("/chunked"))); }), TransportError::Code::responseTooLarge);
}

// Keeps what the transport handed it, piece by piece.
struct RecordingSink final : HttpBodySink {
    std::string bytes;
    int pieces = 0;
    void write(std::string_view piece) override {
        bytes.append(piece);
        ++pieces;
    }
};

TEST(HttpLiveTest, ASuccessfulBodyGoesToTheSinkAsItArrives) {
    MockHttpServer server;
    std::string image;
    for (int i = 0; image.size() < 200'000; ++i) {
        image += std::to_string(i) + ",";
    }
    server.on("GET", "/image", ScriptedReply{200, {}, image, {}, true, {}});
    server.on("GET", "/moved", ScriptedReply{302, {{"Location", "/image"}}, "hop body", {}, false, {}});
    server.on("GET", "/missing", ScriptedReply::text("no such file", 404));

    for (const std::string path : {"/image", "/moved"}) {
        RecordingSink sink;
        HttpRequest request = get(server.url(path));
        request.bodySink = &sink;
        const HttpResponse response = HTTP::live(request);
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(response.body, "") << path << ": nothing is kept in memory";
        EXPECT_EQ(sink.bytes, image) << path << ": only the final answer's body";
        EXPECT_GT(sink.pieces, 1) << path;
    }

    RecordingSink sink;
    HttpRequest request = get(server.url("/missing"));
    request.bodySink = &sink;
    const HttpResponse missing = HTTP::live(request);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "no such file") << "an error page stays readable";
    EXPECT_EQ(sink.bytes, "");
}

TEST(HttpLiveTest, ASinkCountsAgainstTheCapAndItsFailureEndsTheTransfer) {
    MockHttpServer server;
    const std::string body(100'000, 'x');
    server.on("GET", "/big", ScriptedReply{200, {}, body, {}, true, {}});

    RecordingSink sink;
    HttpRequest request = get(server.url("/big"));
    request.bodySink = &sink;
    request.maxResponseBytes = body.size() - 1;
    EXPECT_EQ(failureOf([&] { HTTP::live(request); }), TransportError::Code::responseTooLarge);
    EXPECT_LT(sink.bytes.size(), body.size());

    struct FullDisk final : HttpBodySink {
        int calls = 0;
        void write(std::string_view) override {
            ++calls;
            throw std::filesystem::filesystem_error("Can't save the download",
                                                    std::make_error_code(std::errc::no_space_on_device));
        }
    } full;
    request.bodySink = &full;
    request.maxResponseBytes.reset();
    EXPECT_THROW(HTTP::live(request), std::filesystem::filesystem_error)
        << "the sink's own error reaches the caller";
    EXPECT_EQ(full.calls, 1) << "no piece is offered after the sink failed";
}

TEST(HttpLiveTest, AbortingEndsATransferUnderWayAndRefusesLaterOnes) {
    MockHttpServer server;
    server.on("GET", "/slow", ScriptedReply{200, {}, "late", 30s, false, {}});
    auto abort = std::make_shared<std::atomic<bool>>(false);
    HttpLiveOptions options;
    options.abortFlag = abort;
    const HttpTransport transport = HTTP::makeLive(options);

    std::optional<TransportError::Code> failure;
    std::thread sender([&] { failure = failureOf([&] { transport(get(server.url("/slow"))); }); });
    ASSERT_TRUE(server.waitForRequests(1));
    abort->store(true);
    sender.join();
    EXPECT_EQ(failure, TransportError::Code::cancelled);

    EXPECT_EQ(failureOf([&] { transport(get(server.url("/slow"))); }), TransportError::Code::cancelled);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(HttpLiveTest, ManyThreadsMaySendAtOnce) {
    MockHttpServer server;
    server.onRequest("GET", "/echo/.*",
                     [](const test::RecordedRequest& request) { return ScriptedReply::text(request.path); });
    std::vector<std::thread> threads;
    std::atomic<int> matched{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const std::string path = "/echo/" + std::to_string(t) + "-" + std::to_string(i);
                if (HTTP::live(get(server.url(path))).body == path) {
                    ++matched;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(matched.load(), 30);
}

} // namespace
} // namespace harbinet
