// The per-user instance socket. See SingleInstance.h.
//
// Plain Unix-domain sockets watched by QSocketNotifier: the Qt network module would load a
// dozen libraries into every start for this one socket.
#include "App/Desktop/SingleInstance.h"

#include "App/UI/AppLog.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace harbinet {
namespace {

constexpr char showCommand[] = "--show\n";
constexpr qsizetype commandLength = sizeof(showCommand) - 1;
constexpr int waitMs = 2000;

QString defaultFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        base = QDir::tempPath() + QStringLiteral("/harbinet-") + QString::number(::getuid());
        return base;
    }
    return base + QStringLiteral("/harbinet");
}

// The folder exists, belongs to this user and only this user may enter it.
bool makePrivate(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return false;
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        return false;
    }
    return true;
}

// The socket address of `path`; false when the path is too long for one.
bool toAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

const sockaddr* asSocketAddress(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

struct ClosedOnExit {
    int fd;
    ~ClosedOnExit() { ::close(fd); }
};

// The peer runs as this user (the folder already keeps others out; this holds for root too).
bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)),
      socketPath_(folder_ + QStringLiteral("/instance.sock")) {}

SingleInstance::~SingleInstance() {
    if (listener_ >= 0) {
        delete notifier_;
        ::close(listener_);
        ::unlink(QFile::encodeName(socketPath_).constData());
    }
}

bool SingleInstance::handOverShow() {
    return handOverShowTo(socketPath_);
}

bool SingleInstance::handOverShowTo(const QString& socketPath) {
    sockaddr_un address;
    if (!toAddress(QFile::encodeName(socketPath), address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const ClosedOnExit closed{fd};
    const timeval timeout{waitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The address may come from a file (the database's lock): only this user's instance is told.
    if (::connect(fd, asSocketAddress(address), sizeof address) != 0 || !sameUser(fd) ||
        ::send(fd, showCommand, commandLength, MSG_NOSIGNAL) != commandLength) {
        return false;
    }
    // The running instance closes the connection once it has read the command; whatever it
    // does, this launch waits no longer than the time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    char ignored[64];
    while (::recv(fd, ignored, sizeof ignored, 0) > 0 && std::chrono::steady_clock::now() < deadline) {
    }
    return true;
}

bool SingleInstance::listen() {
    if (!makePrivate(folder_)) {
        appLog()->warn("Instance folder {} is not private; a second launch starts a second instance",
                       folder_.toStdString());
        return false;
    }
    const QByteArray path = QFile::encodeName(socketPath_);
    sockaddr_un address;
    const int fd =
        toAddress(path, address) ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
    if (fd < 0) {
        appLog()->warn("Instance socket not opened: {}", socketPath_.toStdString());
        return false;
    }
    bool bound = ::bind(fd, asSocketAddress(address), sizeof address) == 0;
    if (!bound && errno == EADDRINUSE) {
        // No instance answered the hand-over, so the file is a crashed instance's leftover.
        ::unlink(path.constData());
        bound = ::bind(fd, asSocketAddress(address), sizeof address) == 0;
    }
    if (!bound || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        appLog()->warn("Instance socket not opened: {}", std::strerror(errno));
        ::close(fd);
        return false;
    }
    listener_ = fd;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        watch(fd);
    }
}

void SingleInstance::watch(int fd) {
    // One connection: what it sent so far, until it is answered or its time is up. Closed only
    // then: the launch that handed the command over ends when it sees the close.
    struct Connection {
        int fd;
        QByteArray received;
        QSocketNotifier* notifier;
        bool closed = false;
        void close() {
            if (!closed) {
                closed = true;
                notifier->setEnabled(false);
                notifier->deleteLater();
                ::close(fd);
            }
        }
    };
    auto connection = std::make_shared<Connection>(
        Connection{fd, {}, new QSocketNotifier(fd, QSocketNotifier::Read, this)});
    QTimer::singleShot(waitMs, connection->notifier, [connection] { connection->close(); });
    connect(connection->notifier, &QSocketNotifier::activated, this, [this, connection] {
        char buffer[64];
        bool ended = false;
        for (;;) {
            const auto count = ::recv(connection->fd, buffer, sizeof buffer, 0);
            if (count > 0 && connection->received.size() <= commandLength) {
                connection->received.append(buffer, count);
                continue;
            }
            ended = count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                    connection->received.size() > commandLength;
            break;
        }
        const QByteArray& text = connection->received;
        if (!ended && text.size() < commandLength && !text.contains('\n')) {
            return; // wait for the rest
        }
        if (text == QByteArray(showCommand)) {
            emit showRequested();
        }
        connection->close();
    });
}

} // namespace harbinet
