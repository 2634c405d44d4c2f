// The desktop's own notification settings, where the running desktop has a known settings
// program for them: GNOME's control centre, KDE Plasma's system settings, XFCE's notification
// daemon settings. The desktop is read from $XDG_CURRENT_DESKTOP (a colon-separated list);
// the program must be installed. Started with an argument list, never through a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace harbinet {

struct NotificationSettingsTool {
    QString program; // the full path found on PATH
    QStringList arguments;

    friend bool operator==(const NotificationSettingsTool&, const NotificationSettingsTool&) = default;

    // The tool for `currentDesktop`, looking programs up with `findProgram` (full path or
    // empty); none when the desktop is unknown or its program is missing.
    static std::optional<NotificationSettingsTool>
    find(const QString& currentDesktop, const std::function<QString(const QString&)>& findProgram);
};

} // namespace harbinet
