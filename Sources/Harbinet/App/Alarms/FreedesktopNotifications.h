// The notification centre of the desktop: the org.freedesktop.Notifications service on the
// session bus (Desktop Notifications Specification 1.2).
//
// Every call to the service is asynchronous, so a slow or hung notification daemon never
// blocks the GUI thread. The service's answers are trusted only as far as they can be tied to
// this program's own notifications: an action or close signal counts only when it comes from
// the current owner of the service name and names a notification id that owner gave back to
// one of our Notify calls. Any other program on the session bus can send signals under that
// interface name, so nothing else is taken.
#pragma once

#include "App/Alarms/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>

class QDBusMessage;

namespace harbinet {

class FreedesktopNotifications final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    static constexpr char serviceName[] = "org.freedesktop.Notifications";
    static constexpr char objectPath[] = "/org/freedesktop/Notifications";

    explicit FreedesktopNotifications(QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    // Connects to `bus` and looks for the service; until then nothing is shown. Not in the
    // constructor: connecting to the bus costs round trips the panel's first paint need not
    // wait for.
    void start(QDBusConnection bus = QDBusConnection::sessionBus());

    bool isAvailable() const override;
    bool offersActions() const override { return actions_; }
    void post(const AlarmNotification& notification) override;
    void setActionHandler(ActionHandler handler) override { handler_ = std::move(handler); }

    // Whether the service reads the body as markup (the "body-markup" capability). Until its
    // capabilities are known it is assumed to, so outside text is never taken as markup.
    bool readsMarkup() const { return markup_; }
    // The unique bus name of the service's current owner; empty when there is none.
    const QString& owner() const { return owner_; }
    // The number of our notifications the service shows now (posted, not yet closed).
    std::size_t openNotifications() const { return issued_.size(); }

    // The body text for a service that reads markup: &, <, > and quotes as entities.
    static QString escapeMarkup(const QString& text);

signals:
    // The service's capabilities were read (after start and after each change of owner).
    void capabilitiesRead();
    // A Notify call was answered with the notification's id (or failed: `ok` false).
    void postAnswered(bool ok);

private slots:
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void readCapabilities();

    QDBusConnection bus_{QString()}; // not connected until start
    QDBusServiceWatcher watcher_;
    QString owner_;
    bool actions_ = true;
    bool markup_ = true;
    // (unique name of the service that answered, notification id) -> our request id
    std::map<std::pair<QString, quint32>, std::string> issued_;
    ActionHandler handler_;
};

} // namespace harbinet
