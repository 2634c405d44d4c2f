// The per-user instance socket. See SingleInstance.h.
#include "App/Desktop/SingleInstance.h"

#include "App/UI/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace harbinet {
namespace {

constexpr char showCommand[] = "--show\n";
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

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)),
      socketPath_(folder_ + QStringLiteral("/instance.sock")) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        server_->close(); // removes the socket file
    }
}

bool SingleInstance::handOverShow() {
    if (!QFileInfo::exists(socketPath_)) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(waitMs)) {
        return false;
    }
    socket.write(showCommand);
    if (!socket.waitForBytesWritten(waitMs)) {
        return false;
    }
    // The running instance closes the connection once it has read the command.
    socket.waitForDisconnected(waitMs);
    return true;
}

bool SingleInstance::listen() {
    if (!makePrivate(folder_)) {
        appLog()->warn("Instance folder {} is not private; a second launch starts a second instance",
                       folder_.toStdString());
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        // No instance answered the hand-over, so the file is a crashed instance's leftover.
        QLocalServer::removeServer(socketPath_);
        if (!server_->listen(socketPath_)) {
            appLog()->warn("Instance socket not opened: {}", server_->errorString().toStdString());
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(waitMs, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    const qsizetype wanted = static_cast<qsizetype>(sizeof(showCommand) - 1);
    if (socket->bytesAvailable() < wanted && !socket->canReadLine()) {
        return; // wait for the rest
    }
    const QByteArray line = socket->read(wanted);
    const bool extra = socket->bytesAvailable() > 0;
    if (line == QByteArray(showCommand) && !extra) {
        emit showRequested();
    }
    // Closed only now: the launch that handed the command over ends when it sees the close.
    socket->disconnectFromServer();
}

} // namespace harbinet
