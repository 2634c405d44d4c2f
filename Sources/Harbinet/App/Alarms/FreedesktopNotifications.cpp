// Alarm notifications over the session bus. See FreedesktopNotifications.h.
#include "App/Alarms/FreedesktopNotifications.h"

#include "App/UI/AppLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace harbinet {
namespace {

// Posts alarm notifications to the desktop's notification service over D-Bus and turns the user's
// clicks on them into calls of the action handler. start has to come first: it finds the owner of
// the service name and asks for its capabilities, which decide how post builds a message. A
// successful answer to Notify is recorded in issued_ under the answering service and the id, and
// the action and close signals are matched against that map. When the service changes hands, the
// old owner's entries go and the capabilities are read again.
constexpr char interfaceName[] = "org.freedesktop.Notifications";

QString latin(const char* text) {
    return QString::fromLatin1(text);
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QObject* parent) : QObject(parent) {}

void FreedesktopNotifications::start(QDBusConnection bus) {
    // A second call on a live connection does nothing, so the signals below are not connected
    // twice. After a failed start bus_ is still unconnected, and start may be tried again.
    if (bus_.isConnected()) {
        return;
    }
    bus_ = std::move(bus);
    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_.setWatchedServices({latin(serviceName)});
    if (!bus_.isConnected()) {
        appLog()->warn("No session bus: alarms are not shown as notifications");
        return;
    }
    // Owner changes are followed before the current owner is asked for, so a service that starts
    // or stops in between is still reported through onOwnerChanged.
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotifications::onOwnerChanged);
    // The match rules name no sender on purpose: the sender is checked against the owner of
    // the service name for every signal, see onActionInvoked.
    bus_.connect(QString(), latin(objectPath), latin(interfaceName), QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(QDBusMessage)));
    // The slot takes the whole QDBusMessage because the signal's own arguments do not say who sent
    // it; message.service() does.
    bus_.connect(QString(), latin(objectPath), latin(interfaceName), QStringLiteral("NotificationClosed"),
                 this, SLOT(onNotificationClosed(QDBusMessage)));
    if (QDBusConnectionInterface* daemon = bus_.interface()) {
        const QDBusReply<QString> owner = daemon->serviceOwner(latin(serviceName));
        if (owner.isValid()) {
            owner_ = owner.value();
        }
    }
    // With no owner yet there is nobody to ask; onOwnerChanged reads the capabilities once the
    // service appears.
    if (!owner_.isEmpty()) {
        readCapabilities();
    }
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

bool FreedesktopNotifications::isAvailable() const {
    return bus_.isConnected();
}

QString FreedesktopNotifications::escapeMarkup(const QString& text) {
    return text.toHtmlEscaped();
}

// Sends GetCapabilities and returns at once; the flags change later, when the answer reaches the
// event loop. On an error both flags keep their values and capabilitiesRead is not emitted.
void FreedesktopNotifications::readCapabilities() {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        latin(serviceName), latin(objectPath), latin(interfaceName), QStringLiteral("GetCapabilities"));
    auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // Passing this as the context drops the callback if the object is destroyed before the answer
    // comes.
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QStringList> reply = *done;
        if (reply.isError()) {
            appLog()->warn("Notification service capabilities not read: {}",
                           reply.error().message().toStdString());
            return;
        }
        const QStringList capabilities = reply.value();
        actions_ = capabilities.contains(QStringLiteral("actions"));
        markup_ = capabilities.contains(QStringLiteral("body-markup"));
        emit capabilitiesRead();
    });
}

void FreedesktopNotifications::post(const AlarmNotification& notification) {
    // Without a bus the notification is dropped and postAnswered is not emitted, so a caller can't
    // count on one signal for each post.
    if (!bus_.isConnected()) {
        return;
    }
    // The list is flat, each action key followed by its label: four actions make eight strings. It
    // stays empty when the service offers no actions.
    QStringList actions;
    if (actions_) {
        // "default" is what the service sends for a click on the notification itself.
        actions << latin(snoozeAction) << QStringLiteral("Snooze") << latin(dismissAction)
                << QStringLiteral("Dismiss") << latin(openAction) << QStringLiteral("Open")
                << QStringLiteral("default") << QStringLiteral("Open");
    }
    QVariantMap hints;
    if (notification.sound) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("alarm-clock-elapsed"));
    } else {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    hints.insert(QStringLiteral("category"), QStringLiteral("x-harbinet.alarm"));
    // The summary is plain text by the protocol; the body is markup where the service says so.
    const QString body = QString::fromStdString(notification.body);
    QDBusMessage call = QDBusMessage::createMethodCall(latin(serviceName), latin(objectPath),
                                                       latin(interfaceName), QStringLiteral("Notify"));
    // The order and exact D-Bus types are fixed by the Notify signature, hence the explicit
    // quint32 and qint32. Id 0 asks for a new notification instead of replacing one, and -1 leaves
    // the display time to the service. With markup_ set, a body of "a < b" goes out as "a &lt; b".
    call << QStringLiteral("Harbinet") << quint32{0} << QString()
         << QString::fromStdString(notification.title) << (markup_ ? escapeMarkup(body) : body) << actions
         << hints << qint32{-1};
    auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The request id is copied into the callback, since the notification is only a reference and
    // may be gone when the answer arrives.
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [this, requestId = notification.requestId](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<quint32> reply = *done;
                if (reply.isError()) {
                    appLog()->warn("Alarm notification not shown: {}", reply.error().message().toStdString());
                    emit postAnswered(false);
                    return;
                }
                // The answer's sender is the service that owns the id.
                issued_[{reply.reply().service(), reply.value()}] = requestId;
                emit postAnswered(true);
            });
}

void FreedesktopNotifications::onActionInvoked(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The empty check comes first so that a message without a sender can't match an empty owner_.
    // The size check guards the two at() calls below.
    if (owner_.isEmpty() || message.service() != owner_ || args.size() != 2) {
        return;
    }
    // If ":1.42" answered a post with id 7, only a signal from ":1.42" naming 7 finds the entry;
    // the same id from another sender does not.
    const auto it = issued_.find({message.service(), args.at(0).toUInt()});
    if (it == issued_.end()) {
        return;
    }
    const QString key = args.at(1).toString();
    std::string action;
    if (key == latin(snoozeAction) || key == latin(dismissAction)) {
        action = key.toStdString();
    } else if (key == latin(openAction) || key == QStringLiteral("default")) {
        action = openAction;
    } else {
        return; // not an action we offered
    }
    // A copy, not a reference into the map, so the id stays valid even if the handler's work leads
    // to the entry being erased. The entry itself is kept here and goes when the service reports
    // the notification closed.
    const std::string requestId = it->second;
    if (handler_) {
        handler_(requestId, action);
    }
}

void FreedesktopNotifications::onNotificationClosed(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (owner_.isEmpty() || message.service() != owner_ || args.size() != 2) {
        return;
    }
    // Erasing a key that isn't there does nothing, so ids belonging to other programs'
    // notifications pass through harmlessly.
    issued_.erase({message.service(), args.at(0).toUInt()});
}

// Also runs when the service first appears (oldOwner empty, nothing to erase) and when it goes
// away (newOwner empty, so action and close signals are ignored until another owner arrives).
void FreedesktopNotifications::onOwnerChanged(const QString&, const QString& oldOwner,
                                              const QString& newOwner) {
    // Ids belong to the service that gave them; a new owner knows nothing of the old ones.
    std::erase_if(issued_, [&](const auto& entry) { return entry.first.first == oldOwner; });
    owner_ = newOwner;
    // Back to the assumptions used before any answer: the previous owner's capabilities say
    // nothing about this one's.
    actions_ = true;
    markup_ = true;
    if (!owner_.isEmpty()) {
        readCapabilities();
    }
}

} // namespace harbinet
