// Guards the loopback sign-in listener over real sockets, with a raw client as the browser: it
// listens on 127.0.0.1 only, answers a favicon request with the 404 page and goes on, answers
// the redirect with the exact 200 bytes and ends, ignores a callback with another state, reads
// a request line that arrives in two packets, answers a silent connection at its own limit
// without holding up any other, closes at the first finish, and ends on its time limit or on
// the application's quit.
#include "Platform/StopSignal.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/LoopbackExchange.h"
#include "Sync/OAuth/LoopbackSignIn.h"

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

// ---- A raw client -------------------------------------------------------------------------

int connectTo(int port, const char* address = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &peer.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // each send its own packet
    const timeval limit{10, 0};                                   // a hung listener fails the test
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

void sendText(int fd, const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Everything the listener sends until it closes.
std::string readToEnd(int fd) {
    std::string all;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
}

// One request on its own connection, sent in the given pieces; the whole answer.
std::string exchange(int port, std::initializer_list<std::string> pieces) {
    const int fd = connectTo(port);
    if (fd < 0) {
        return "(no connection)";
    }
    for (const auto& piece : pieces) {
        sendText(fd, piece);
        if (pieces.size() > 1) {
            std::this_thread::sleep_for(50ms); // let the listener read the pieces apart
        }
    }
    std::string answer = readToEnd(fd);
    ::close(fd);
    return answer;
}

std::string request(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nAccept: */*\r\n\r\n";
}

const std::string notFound = loopbackExchange::response(false, false, "Not found");
const std::string signedIn = loopbackExchange::response(true, true, "You're signed in to Google");

// ---- A sign-in under way --------------------------------------------------------------------

class ListenerFixture : public ::testing::Test {
protected:
    // Starts a sign-in whose authorization URL asks for state "S7"; returns once it listens.
    void start(LoopbackSignIn::Limits limits = {}) {
        signIn = std::make_unique<LoopbackSignIn>([this](const std::string& url) { opened.set_value(url); },
                                                  limits, stop);
        result = std::async(std::launch::async, [this] {
            return signIn->run([this](const std::string& redirectURI) {
                redirect = redirectURI;
                return "https://auth.test/authorize?client_id=c&redirect_uri=" + redirectURI + "&state=S7";
            });
        });
        openedURL = opened.get_future().get();
        port = std::stoi(redirect.substr(redirect.rfind(':') + 1));
    }

    void TearDown() override {
        stop.stop(); // ends a sign-in a failed test left waiting
        if (result.valid()) {
            result.wait();
        }
    }

    StopSignal stop;
    std::unique_ptr<LoopbackSignIn> signIn;
    std::promise<std::string> opened;
    std::future<SignInRedirect> result;
    std::string redirect;
    std::string openedURL;
    int port = 0;
};

TEST_F(ListenerFixture, FaviconGets404ThenTheRedirectGetsThePageAndEndsTheSignIn) {
    start();
    EXPECT_EQ(redirect, "http://127.0.0.1:" + std::to_string(port));
    EXPECT_GT(port, 0);
    EXPECT_EQ(openedURL, "https://auth.test/authorize?client_id=c&redirect_uri=" + redirect + "&state=S7");
    // Bound to 127.0.0.1 itself, not to every address of the machine.
    EXPECT_EQ(connectTo(port, "127.0.0.2"), -1);

    EXPECT_EQ(exchange(port, {request("/favicon.ico")}), notFound);
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);

    EXPECT_EQ(exchange(port, {request("/?code=4%2F0Ab&scope=email&state=S7")}), signedIn);
    const SignInRedirect caught = result.get();
    EXPECT_EQ(caught.callback, redirect + "/?code=4%2F0Ab&scope=email&state=S7");
    EXPECT_EQ(caught.redirectURI, redirect);
    // One-shot: the listening socket is gone once the sign-in has ended.
    EXPECT_EQ(connectTo(port), -1);
}

TEST_F(ListenerFixture, ACallbackWithAnotherStateIsIgnored) {
    start();
    EXPECT_EQ(exchange(port, {request("/?code=stolen&state=forged")}), notFound);
    EXPECT_EQ(exchange(port, {request("/?error=access_denied")}), notFound);
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);

    const std::string cancelled = exchange(port, {request("/?error=access_denied&state=S7")});
    EXPECT_EQ(cancelled, loopbackExchange::response(true, false, "Google sign-in was cancelled"));
    EXPECT_EQ(result.get().callback, redirect + "/?error=access_denied&state=S7");
}

TEST_F(ListenerFixture, ARequestLineInTwoPacketsIsReadWhole) {
    start();
    EXPECT_EQ(exchange(port, {"GET /?code=abc&st", "ate=S7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"}), signedIn);
    EXPECT_EQ(result.get().callback, redirect + "/?code=abc&state=S7");
}

TEST_F(ListenerFixture, ASilentConnectionGetsThe404AtItsLimitAndTheSignInGoesOn) {
    start({600'000ms, 100ms});
    const int silent = connectTo(port);
    ASSERT_GE(silent, 0);
    EXPECT_EQ(readToEnd(silent), notFound);
    ::close(silent);
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(exchange(port, {request("/?code=abc&state=S7")}), signedIn);
    EXPECT_EQ(result.get().callback, redirect + "/?code=abc&state=S7");
}

TEST_F(ListenerFixture, ASilentConnectionHoldsUpNoOther) {
    start({600'000ms, 600'000ms});
    const int silent = connectTo(port);
    ASSERT_GE(silent, 0);
    // Served while the silent connection is still open: a listener that took connections one
    // by one would wait ten minutes here (and the client's ten-second limit fails the test).
    EXPECT_EQ(exchange(port, {request("/?code=abc&state=S7")}), signedIn);
    EXPECT_EQ(result.get().callback, redirect + "/?code=abc&state=S7");
    EXPECT_EQ(readToEnd(silent), ""); // dropped when the sign-in ended
    ::close(silent);
}

TEST_F(ListenerFixture, EndsOnItsTimeLimit) {
    start({150ms, 100ms});
    try {
        result.get();
        ADD_FAILURE() << "no failure";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::unauthorized("Sign-in timed out."));
    }
    EXPECT_EQ(connectTo(port), -1);
}

TEST_F(ListenerFixture, EndsAtOnceWhenTheApplicationQuits) {
    start();
    stop.stop();
    EXPECT_THROW(result.get(), SyncStopped);
}

TEST(LoopbackSignIn, AnOpenerThatFailsEndsTheSignInWithItsError) {
    StopSignal stop;
    LoopbackSignIn signIn([](const std::string&) { throw std::runtime_error("no browser"); }, {}, stop);
    try {
        signIn.run(
            [](const std::string& redirectURI) { return "https://auth.test/?state=S&r=" + redirectURI; });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no browser");
    }
}

} // namespace
} // namespace harbinet
