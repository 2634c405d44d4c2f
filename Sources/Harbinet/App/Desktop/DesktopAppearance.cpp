// The desktop's colour scheme from the portal's settings (see DesktopAppearance.h).
#include "App/Desktop/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace harbinet {

namespace {

// Reads the desktop's colour scheme once at construction, then follows the portal's change signal.
// Both paths go through fromSettingValue, which reduces the portal's value to a ColorScheme, and
// scheme_ holds the last result. Without a session bus it stays unknown and nothing is followed.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
// A portal that does not answer quickly must not hold up the start.
constexpr int readTimeoutMs = 500;

} // namespace

DesktopAppearance::DesktopAppearance(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // This blocks the calling thread for up to readTimeoutMs. On an error or timeout scheme_ stays
    // unknown, and the signal connected below can still correct it. No colorSchemeChanged is
    // emitted for this first value.
    const QDBusMessage reply = bus.call(read, QDBus::Block, readTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        scheme_ = fromSettingValue(reply.arguments().constFirst());
    }
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

ColorScheme DesktopAppearance::fromSettingValue(const QVariant& value) {
    QVariant inner = value;
    // A variant holding a variant holding uint 1 takes two rounds and gives dark; a bare uint 1
    // takes none. Deeper nesting is left wrapped and ends as unknown.
    for (int depth = 0; depth < 2 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
        inner = inner.value<QDBusVariant>().variant();
    }
    // Checked by type because toInt would also convert other types, such as the string "1".
    if (inner.metaType() != QMetaType::fromType<uint>() && inner.metaType() != QMetaType::fromType<int>()) {
        return ColorScheme::unknown;
    }
    switch (inner.toInt()) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return ColorScheme::unknown;
    }
}

void DesktopAppearance::onSettingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
    // The portal sends this signal for its other settings too.
    if (group != appearanceGroup || key != colorSchemeKey) {
        return;
    }
    const ColorScheme scheme = fromSettingValue(value.variant());
    // Listeners hear only real changes, not a repeat of the same value.
    if (scheme != scheme_) {
        scheme_ = scheme;
        emit colorSchemeChanged(scheme_);
    }
}

} // namespace harbinet
