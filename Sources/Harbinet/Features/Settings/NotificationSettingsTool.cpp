// Which program opens the desktop's notification settings. See NotificationSettingsTool.h.
#include "Features/Settings/NotificationSettingsTool.h"

#include <array>

namespace harbinet {

namespace {

struct Candidate {
    const char* desktop; // as $XDG_CURRENT_DESKTOP names it, compared without letter case
    const char* program;
    const char* argument;
};

// For each desktop, the programs in the order they are tried: KDE Plasma 6 and then 5.
constexpr std::array<Candidate, 6> kCandidates{{
    {"GNOME", "gnome-control-center", "notifications"},
    {"Unity", "gnome-control-center", "notifications"},
    {"KDE", "systemsettings", "kcm_notifications"},
    {"KDE", "systemsettings5", "kcm_notifications"},
    {"XFCE", "xfce4-notifyd-config", nullptr},
    {"X-Cinnamon", "cinnamon-settings", "notifications"},
}};

} // namespace

std::optional<NotificationSettingsTool>
NotificationSettingsTool::find(const QString& currentDesktop,
                               const std::function<QString(const QString&)>& findProgram) {
    for (const QString& desktop : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const auto& candidate : kCandidates) {
            if (desktop.compare(QLatin1String(candidate.desktop), Qt::CaseInsensitive) != 0) {
                continue;
            }
            const QString path = findProgram(QString::fromLatin1(candidate.program));
            if (path.isEmpty()) {
                continue;
            }
            QStringList arguments;
            if (candidate.argument != nullptr) {
                arguments << QString::fromLatin1(candidate.argument);
            }
            return NotificationSettingsTool{path, arguments};
        }
    }
    return std::nullopt;
}

} // namespace harbinet
