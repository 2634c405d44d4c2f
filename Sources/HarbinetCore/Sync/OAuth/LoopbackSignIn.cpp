// The loopback listener (see LoopbackSignIn.h): one thread, one poll() over the listening
// socket, the open connections, the stop switch and a wake pipe.
//
// A connection goes reading → writing → draining → closed. It is read until its request line
// has ended (several packets may carry it), at most 16384 bytes and for at most the
// per-connection limit, then answered once. After the answer the connection is shut down for
// writing and whatever the browser still sends (the rest of its headers) is read and dropped
// until it closes, for at most a second: closing a socket with unread input would reset the
// connection and could cost the browser the page it was sent.
#include "Sync/OAuth/LoopbackSignIn.h"

#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncLog.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/LoopbackExchange.h"
#include "Sync/OAuth/ParsedUrl.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace harbinet {
namespace {

using SteadyClock = std::chrono::steady_clock;

// More than a browser opens at once; more are left waiting in the backlog.
constexpr std::size_t maxConnections = 16;
constexpr Milliseconds lingerLimit{1'000};

std::string reason(int error) {
    return std::generic_category().message(error);
}

SyncError listenerStopped(int error) {
    return SyncError::unauthorized("The sign-in listener stopped (" + reason(error) + ").");
}

// accept() errors after which the listener can go on (see accept(2): network errors of the
// pending connection are reported here).
bool transientAcceptError(int error) {
    switch (error) {
    case EAGAIN:
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

int millisUntil(SteadyClock::time_point when) {
    const auto left = std::chrono::ceil<Milliseconds>(when - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<Milliseconds::rep>(left, 0, 60'000));
}

} // namespace

struct LoopbackSignIn::Connection {
    enum class Phase { reading, writing, draining, closed };

    int fd = -1;
    Phase phase = Phase::reading;
    std::string received;
    std::string pending; // answer bytes not yet sent
    SteadyClock::time_point deadline;

    void close() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        phase = Phase::closed;
    }

    short events() const { return phase == Phase::writing ? POLLOUT : POLLIN; }

    // Sends what is pending; once all is sent, half-closes and starts draining.
    void write() {
        while (!pending.empty()) {
            const auto sent = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    close();
                }
                return;
            }
            pending.erase(0, static_cast<std::size_t>(sent));
        }
        ::shutdown(fd, SHUT_WR);
        phase = Phase::draining;
    }

    // Reads and drops input until the peer closes.
    void drain() {
        char scrap[4096];
        while (true) {
            const auto got = ::recv(fd, scrap, sizeof scrap, 0);
            if (got > 0) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                return;
            }
            close();
            return;
        }
    }

    // Reads what has arrived; true once the request is complete enough to answer.
    bool read() {
        char buffer[4096];
        while (!loopbackExchange::requestLineComplete(received)) {
            const std::size_t room =
                std::min(sizeof buffer, loopbackExchange::maxRequestBytes - received.size());
            const auto got = ::recv(fd, buffer, room, 0);
            if (got > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) {
                return true; // the peer sent all it will: answer what there is
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                close();
            }
            return false;
        }
        return true;
    }
};

LoopbackSignIn::LoopbackSignIn(Opener open, Limits limits, const StopSignal& stop)
    : open_(std::move(open)), limits_(limits), stop_(stop) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "Can't start the sign-in listener");
    }
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
}

LoopbackSignIn::~LoopbackSignIn() {
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

SignInBrowser LoopbackSignIn::browser(Opener open, Limits limits, const StopSignal& stop) {
    return [open = std::move(open), limits, stop = &stop](const OAuthConfig&,
                                                          const AuthorizationURLMaker& makeURL) {
        LoopbackSignIn signIn(open, limits, *stop);
        return signIn.run(makeURL);
    };
}

bool LoopbackSignIn::claimFinish() {
    if (finished_.exchange(true)) {
        return false;
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    return true;
}

void LoopbackSignIn::finish(SignInRedirect redirect) {
    if (claimFinish()) {
        result_.set_value(std::move(redirect));
    }
}

void LoopbackSignIn::fail(std::exception_ptr error) {
    if (claimFinish()) {
        result_.set_exception(std::move(error));
    }
}

SignInRedirect LoopbackSignIn::run(const AuthorizationURLMaker& makeURL) {
    if (started_.exchange(true)) {
        throw std::logic_error("a loopback sign-in runs once");
    }
    const auto deadline = SteadyClock::now() + limits_.signIn;
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listening < 0) {
        throw std::system_error(errno, std::generic_category(), "Can't start the sign-in listener");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0; // the system picks a free port
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, static_cast<int>(maxConnections)) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(listening);
        throw std::system_error(error, std::generic_category(), "Can't start the sign-in listener");
    }
    const std::string redirect = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    std::string url;
    try {
        url = makeURL(redirect);
    } catch (...) {
        ::close(listening);
        throw;
    }
    // The listener answers only the callback that carries the state this URL asks for.
    const auto parsed = ParsedUrl::parse(url);
    const std::string state =
        parsed ? urlEncoding::firstValue(urlEncoding::parseQuery(parsed->query), "state").value_or("") : "";

    auto result = result_.get_future();
    thread_ = std::thread(
        [this, listening, redirect, state, deadline] { listen(listening, redirect, state, deadline); });
    try {
        open_(url);
    } catch (...) {
        fail(std::current_exception());
    }
    return result.get();
}

void LoopbackSignIn::listen(int listening, std::string redirect, std::string expectedState,
                            std::chrono::steady_clock::time_point deadline) {
    std::vector<Connection> connections;
    // Closed before any finish is reported, so whoever learns of the finish finds no listener.
    const auto closeListener = [&] {
        if (listening >= 0) {
            ::close(listening);
            listening = -1;
        }
    };
    const auto failWith = [&](auto error) {
        closeListener();
        fail(std::make_exception_ptr(error));
    };

    while (true) {
        if (finished_) {
            closeListener();
            for (auto& connection : connections) {
                if (connection.phase == Connection::Phase::reading) {
                    connection.close();
                }
            }
            std::erase_if(connections,
                          [](const Connection& c) { return c.phase == Connection::Phase::closed; });
            if (connections.empty()) {
                return;
            }
        } else if (SteadyClock::now() >= deadline) {
            syncLog::logger()->info("Sign-in: no redirect arrived in time");
            failWith(SyncError::unauthorized("Sign-in timed out."));
            continue;
        }

        // The wake pipe and the stop switch stay readable once fired: after the finish they
        // are left out, so draining the last connection does not spin.
        const bool open = !finished_;
        std::vector<pollfd> fds;
        if (open) {
            fds.push_back({wakeRead_, POLLIN, 0});
            fds.push_back({stop_.descriptor(), POLLIN, 0});
            fds.push_back(
                {listening, static_cast<short>(connections.size() < maxConnections ? POLLIN : 0), 0});
        }
        const std::size_t first = fds.size();
        auto wakeAt = open ? deadline : SteadyClock::time_point::max();
        for (const auto& connection : connections) {
            fds.push_back({connection.fd, connection.events(), 0});
            wakeAt = std::min(wakeAt, connection.deadline);
        }

        if (::poll(fds.data(), fds.size(), millisUntil(wakeAt)) < 0) {
            if (errno != EINTR) {
                failWith(listenerStopped(errno));
                for (auto& connection : connections) {
                    connection.close();
                }
                connections.clear();
            }
            continue;
        }
        if (open && (fds[1].revents & POLLIN) != 0) {
            failWith(SyncStopped(SyncStopped::Reason::cancelled));
            continue;
        }
        if (open && (fds[2].revents & (POLLERR | POLLNVAL)) != 0) {
            failWith(listenerStopped(EIO));
            continue;
        }

        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (const auto callback =
                    serve(connections[i], fds[first + i].revents, redirect, expectedState)) {
                closeListener();
                finish({*callback, redirect});
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.phase == Connection::Phase::closed; });

        if (open && !finished_ && (fds[2].revents & POLLIN) != 0) {
            if (const int error = acceptAll(listening, connections); error != 0) {
                failWith(listenerStopped(error));
            }
        }
    }
}

std::optional<std::string> LoopbackSignIn::serve(Connection& connection, short revents,
                                                 const std::string& redirect,
                                                 const std::string& expectedState) const {
    const auto now = SteadyClock::now();
    const bool late = now >= connection.deadline;
    switch (connection.phase) {
    case Connection::Phase::reading: {
        const bool complete = revents != 0 && connection.read();
        if (connection.phase == Connection::Phase::closed || !(complete || late)) {
            return std::nullopt;
        }
        // Answered once, with whatever arrived (a connection that stayed silent gets the 404).
        auto answer = loopbackExchange::answer(connection.received, redirect, expectedState);
        connection.pending = std::move(answer.bytes);
        connection.phase = Connection::Phase::writing;
        connection.deadline = now + std::min(limits_.connection, lingerLimit);
        connection.write();
        return std::move(answer.callback);
    }
    case Connection::Phase::writing:
        if (late) {
            connection.close();
        } else if (revents != 0) {
            connection.write();
        }
        return std::nullopt;
    case Connection::Phase::draining:
        if (late) {
            connection.close();
        } else if (revents != 0) {
            connection.drain();
        }
        return std::nullopt;
    case Connection::Phase::closed:
        return std::nullopt;
    }
    return std::nullopt;
}

int LoopbackSignIn::acceptAll(int listening, std::vector<Connection>& connections) const {
    while (connections.size() < maxConnections) {
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            connections.push_back(
                {fd, Connection::Phase::reading, {}, {}, SteadyClock::now() + limits_.connection});
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            return 0;
        }
        if (!transientAcceptError(error)) {
            return error;
        }
    }
    return 0;
}

} // namespace harbinet
