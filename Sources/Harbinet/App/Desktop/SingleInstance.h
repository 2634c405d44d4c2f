// One running instance per user. The first instance listens on a local socket in a folder
// only the user can enter; a later launch connects, hands over "--show" and exits.
//
// The socket takes exactly one command, the line "--show"; anything else (another text, a
// longer line, a peer that sends nothing within two seconds, a peer running as another user)
// is dropped without effect.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace harbinet {

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // The socket `instance.sock` in `folder`; an empty folder means the user's runtime folder
    // (XDG_RUNTIME_DIR) under "harbinet", else a private folder in the temporary folder.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Hands "--show" to a running instance. True when one took it: this process should end.
    bool handOverShow();
    // The same to the instance listening at `socketPath` (one found through another folder:
    // the owner of the database, say). False for anything but a socket of this user's.
    static bool handOverShowTo(const QString& socketPath);
    // Starts listening (removing a socket file a crashed instance left). False when the
    // folder cannot be made private or the socket cannot be opened; the application then runs
    // without the hand-over.
    bool listen();

    const QString& socketPath() const { return socketPath_; }

signals:
    void showRequested();

private:
    void accept();
    // Reads the connection `fd` until it holds a whole command, then answers and closes it.
    void watch(int fd);

    QString folder_;
    QString socketPath_;
    int listener_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace harbinet
