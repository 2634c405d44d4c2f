// One real round trip over a private session bus: the alarm notification reaches a stand-in
// notification service with its markup escaped, its Snooze and Dismiss answers work, and
// answers from another sender or for another id are ignored.
#include "App/Alarms/FreedesktopNotifications.h"
#include "App/Model/DueAlarms.h"
#include "QtSupport/AlarmFixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <mutex>

namespace harbinet {
namespace {

using test::local;

// Spins the event loop until `done` holds; false after 10 seconds (a hung bus, not a timing).
template <typename Condition> bool waitFor(Condition done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// org.freedesktop.Notifications as far as the alarms use it, on a connection of its own.
class FakeNotificationServer final : public QDBusVirtualObject {
public:
    struct Notify {
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications")) {
            return false;
        }
        std::lock_guard lock(mutex_);
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(QStringList{"actions", "body", "body-markup"})));
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            const QList<QVariant> a = message.arguments();
            notified_.push_back({a.at(3).toString(), a.at(4).toString(), a.at(5).toStringList(),
                                 qdbus_cast<QVariantMap>(a.at(6))});
            connection.send(message.createReply(QVariant::fromValue(nextId_++)));
            return true;
        }
        return false;
    }
    std::vector<Notify> notified() const {
        std::lock_guard lock(mutex_);
        return notified_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Notify> notified_;
    quint32 nextId_ = 7;
};

void sendAction(QDBusConnection& from, quint32 id, const char* action) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QString::fromLatin1(action);
    from.send(signal);
    // A call to the bus itself returns only after the bus has handled (and passed on) what this
    // connection sent before it.
    from.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
}

TEST(NotificationBus, AlarmRoundTripThroughANotificationService) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "run through Tests/Support/with-session-bus.sh";
    FakeNotificationServer server;
    QDBusConnection serverBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    QDBusConnection intruder =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    ASSERT_TRUE(serverBus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    {
        FreedesktopNotifications center;
        EXPECT_FALSE(center.isAvailable()); // nothing on the bus before the start
        center.start();
        int capabilities = 0;
        int answered = 0;
        QObject::connect(&center, &FreedesktopNotifications::capabilitiesRead, [&] { ++capabilities; });
        QObject::connect(&center, &FreedesktopNotifications::postAnswered,
                         [&](bool ok) { answered += ok ? 1 : 0; });
        EXPECT_EQ(center.owner(), serverBus.baseService());
        ASSERT_TRUE(waitFor([&] { return capabilities == 1; }));
        EXPECT_TRUE(center.offersActions());
        EXPECT_TRUE(center.readsMarkup());

        test::AlarmFixture f(&center);
        CalendarEvent event("<b>Tom & Jerry</b>", local(20, 13, 10), local(20, 14), false);
        event.alarmMins = 10; // fires now
        event.location = "<a href=\"x\">Room</a>";
        const std::int64_t id = *f.store().save(event).autoid;
        f.rebuild();
        f.alarms->postDue();
        ASSERT_TRUE(waitFor([&] { return answered == 1; }));
        auto notified = server.notified();
        ASSERT_EQ(notified.size(), 1u);
        EXPECT_EQ(notified[0].summary, QStringLiteral("<b>Tom & Jerry</b>")); // the summary is plain text
        EXPECT_EQ(notified[0].body,
                  QStringLiteral("1:10 PM \u00B7 &lt;a href=&quot;x&quot;&gt;Room&lt;/a&gt;"));
        EXPECT_EQ(notified[0].actions,
                  (QStringList{"SNOOZE", "Snooze", "DISMISS", "Dismiss", "OPEN", "Open", "default", "Open"}));
        EXPECT_EQ(notified[0].hints.value(QStringLiteral("sound-name")).toString(), "alarm-clock-elapsed");

        // Not the service: another program sends the service's signal for our notification.
        sendAction(intruder, 7, "DISMISS");
        // The service, but a notification id it never gave us.
        sendAction(serverBus, 99, "DISMISS");
        sendAction(serverBus, 7, "SNOOZE");
        ASSERT_TRUE(waitFor([&] { return f.store().alarmState(id, local(20, 13, 10)).has_value(); }));
        auto record = f.store().alarmState(id, local(20, 13, 10));
        EXPECT_EQ(record->state, AlarmRecord::State::snoozed);
        EXPECT_EQ(record->snoozeUntil, local(20, 13, 5));

        // The snooze ends: posted again, and dismissed from the notification.
        f.clockNow = local(20, 13, 5);
        f.alarms->postDue();
        ASSERT_TRUE(waitFor([&] { return answered == 2; }));
        sendAction(serverBus, 8, "DISMISS");
        ASSERT_TRUE(waitFor([&] {
            return f.store().alarmState(id, local(20, 13, 10))->state == AlarmRecord::State::dismissed;
        }));
        EXPECT_TRUE(f.model->alarms().list().empty());
        EXPECT_TRUE(f.alarms->scheduled().empty());
    }
    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    serverBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
}

} // namespace
} // namespace harbinet
