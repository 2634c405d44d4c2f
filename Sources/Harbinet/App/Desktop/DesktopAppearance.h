// The desktop's published colour scheme: the freedesktop appearance setting
// ("org.freedesktop.appearance" "color-scheme") read through the desktop portal's settings
// interface on the session bus, and followed while the application runs.
//
// Desktops without a portal, or that publish no preference, give `ColorScheme::unknown`; the
// caller then draws so that its symbols read on any background.
#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace harbinet {

enum class ColorScheme { unknown, dark, light };

class DesktopAppearance final : public QObject {
    Q_OBJECT

public:
    explicit DesktopAppearance(QObject* parent = nullptr);

    ColorScheme colorScheme() const { return scheme_; }

    // The scheme of the setting's value: 1 prefers dark, 2 prefers light, anything else
    // (0 "no preference", a missing or malformed value) unknown. The portal wraps the value in
    // one or two variants; both are unwrapped.
    static ColorScheme fromSettingValue(const QVariant& value);

signals:
    void colorSchemeChanged(ColorScheme scheme);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    ColorScheme scheme_ = ColorScheme::unknown;
};

} // namespace harbinet
