// The tray popup's rules that are not pixels: the captions of the next events, their titles and
// colour bars, the data-source choices, the sync status row, the command titles and where the
// popup opens.
#include "Features/Tray/TrayLogic.h"

#include "App/UI/MediumDate.h"
#include "App/UI/OpaqueColor.h"
#include "App/UI/TimeText.h"
#include "Records/SourceKind.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>

namespace harbinet::trayLogic {

// Turns events, sources and sync progress into the texts, colours, choices and position the tray
// popup uses. The functions hold no state: the current time, zone, locale and screen come in as
// arguments. An event's caption is built in layers, with when asking dayText for the day and
// dayText falling back to mediumDate. chosenIndex looks up a stored value in the list
// sourceChoices builds, so the two must agree on what a choice's value is.
QString mediumDate(DayKey day, const QLocale& locale) {
    return harbinet::mediumDate(QDate(day.year(), day.month(), day.day()), locale);
}

// Only today and the day after get a word; any other day, yesterday included, gets its date.
QString dayText(DayKey day, DayKey today, const QLocale& locale) {
    if (day == today) {
        return QStringLiteral("Today");
    }
    if (day == today.adding(1)) {
        return QStringLiteral("Tomorrow");
    }
    return mediumDate(day, locale);
}

QString when(const EventInstance& instance, Instant now, const Calendar& zone, bool use24Hour,
             const QLocale& locale) {
    // The day comes from displayDay, not from the start time, and "today" is the day of now in the
    // given zone. A result reads "Tomorrow, all day".
    const QString day = dayText(instance.displayDay, DayKey::from(now, zone), locale);
    if (instance.isAllDay) {
        return day + QStringLiteral(", all day");
    }
    const LocalDateTime start = zone.split(instance.start);
    return day + QStringLiteral(", ") +
           QString::fromStdString(timeText::format(start.hour, start.minute, use24Hour, false));
}

// The subject is replaced only when the event is private and private events are not to be shown.
QString rowTitle(const EventInstance& instance, bool showPrivate) {
    return instance.isPrivate && !showPrivate ? QStringLiteral("Private")
                                              : QString::fromStdString(instance.subject);
}

QColor barColor(std::optional<Argb> colorInt, const QColor& accent) {
    if (!colorInt) {
        return accent;
    }
    return opaqueColor(*colorInt);
}

std::vector<SourceChoice> sourceChoices(const std::vector<Source>& sources) {
    // "All sources" is in the list even when no source is enabled, so the list is never empty.
    std::vector<SourceChoice> choices{
        {QStringLiteral("All sources"), QStringLiteral("square.stack"), QStringLiteral("all")}};
    for (const Source& source : sources) {
        if (source.enabled) {
            choices.push_back(
                {QString::fromStdString(source.displayName),
                 QString::fromUtf8(sourceKind::symbol(source.kind).data(),
                                   static_cast<qsizetype>(sourceKind::symbol(source.kind).size())),
                 QString::fromStdString(source.id)});
        }
    }
    return choices;
}

// Finds the row of the stored choice. With source a enabled and b disabled, the list is all, a:
// "a" gives 1, while "b" gives nothing because disabled sources have no row.
std::optional<int> chosenIndex(const std::vector<SourceChoice>& choices, const QString& dataSource) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == dataSource) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// Picks one state by rank: a running sync, then an error, then the latest sync time, then idle. A
// running sync therefore hides an error left by another source.
SyncStatus syncStatus(const std::map<std::string, SyncProgress>& progress, const std::vector<Source>& sources,
                      const Calendar& zone, bool use24Hour) {
    // The map is ordered by id, so with several syncs running the one with the lowest id is shown.
    // Its percentage is held within 0 to 100: 120 becomes 100.
    for (const auto& [id, entry] : progress) {
        if (entry.running) {
            return {SyncStatus::State::active, QStringLiteral("arrow.triangle.2.circlepath"), false,
                    QString::fromStdString(entry.message), std::clamp(entry.percent, 0.0, 100.0)};
        }
    }
    std::optional<std::string> error;
    for (const auto& [id, entry] : progress) {
        if (entry.lastError) {
            error = entry.lastError;
            break;
        }
    }
    if (!error) {
        // A source's stored error counts only when no progress entry has one; the first in list
        // order is taken.
        for (const Source& source : sources) {
            if (source.lastError) {
                error = source.lastError;
                break;
            }
        }
    }
    if (error) {
        return {SyncStatus::State::error, QStringLiteral("exclamationmark.triangle"), true,
                QString::fromStdString(*error), 0};
    }
    std::optional<Instant> lastSync;
    for (const Source& source : sources) {
        // Keeps the newest time and skips sources that have never synced.
        if (source.lastSync && (!lastSync || *source.lastSync > *lastSync)) {
            lastSync = source.lastSync;
        }
    }
    if (lastSync) {
        const LocalDateTime local = zone.split(*lastSync);
        return {SyncStatus::State::lastSync, QStringLiteral("checkmark.circle"), false,
                QStringLiteral("Last synced ") +
                    QString::fromStdString(timeText::format(local.hour, local.minute, use24Hour, false)),
                0};
    }
    return {SyncStatus::State::idle, QStringLiteral("checkmark.circle"), false,
            QStringLiteral("On This Computer"), 0};
}

QString showHideTitle(bool showing) {
    return showing ? QStringLiteral("Hide Calendar") : QStringLiteral("Show Calendar");
}

QString syncTitle(bool syncing) {
    return syncing ? QStringLiteral("Cancel Sync") : QStringLiteral("Sync Now");
}

// True once one source is not local, whether enabled or not; false for an empty list.
bool canSyncNow(const std::vector<Source>& sources) {
    return std::any_of(sources.begin(), sources.end(),
                       [](const Source& s) { return s.kind != SourceKind::local; });
}

QPoint popupPosition(const QRect& trayGeometry, const QSize& size, const QRect& screen,
                     const QPoint& cursor) {
    QPoint at;
    // Without a usable tray rectangle the popup opens at the cursor instead.
    if (trayGeometry.isValid() && !trayGeometry.isEmpty()) {
        const int x = trayGeometry.center().x() - size.width() / 2;
        const bool upper = trayGeometry.center().y() < screen.center().y();
        // Opens below an icon in the screen's upper half, otherwise above it. QRect's bottom() is
        // the last row inside, hence the + 1: an icon in rows 0 to 23 puts the popup at 24. Above
        // an icon whose top is 1056, a popup 400 high starts at 656.
        at = QPoint(x, upper ? trayGeometry.bottom() + 1 : trayGeometry.top() - size.height());
    } else {
        at = cursor;
        // Flips to the cursor's other side when it would pass the edge: on a screen 1920 wide, x
        // 1900 with width 300 would end at 2200, so x becomes 1600.
        if (at.x() + size.width() > screen.right() + 1) {
            at.rx() -= size.width();
        }
        if (at.y() + size.height() > screen.bottom() + 1) {
            at.ry() -= size.height();
        }
    }
    // Both cases are finally held inside the screen. The max keeps the upper bound from falling
    // below the lower one, which std::clamp requires; a popup wider than the screen starts at its
    // left edge.
    at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return at;
}

} // namespace harbinet::trayLogic
