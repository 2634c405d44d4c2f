// The tray popup's rules that are not pixels: the captions of the next events, their titles and
// colour bars, the data-source choices, the sync status row, the command titles and where the
// popup opens. Pure functions, so the rules can be checked as tables.
#pragma once

#include "App/Model/SourceProgress.h"
#include "Records/EventInstance.h"
#include "Records/Source.h"
#include "Util/Argb.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QColor>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::trayLogic {

// ---- Next events ---------------------------------------------------------------------------

// The locale's medium date of `day` ("Dec 18, 2026" in US English): its long date with the
// weekday left out and the month name abbreviated.
QString mediumDate(DayKey day, const QLocale& locale);
// "Today", "Tomorrow" or the medium date of `day`.
QString dayText(DayKey day, DayKey today, const QLocale& locale);
// The caption under an event's title: the day text of its first day, then ", all day" or ", "
// and its start time in `zone` (12- or 24-hour, long form).
QString when(const EventInstance& instance, Instant now, const Calendar& zone, bool use24Hour,
             const QLocale& locale);
// "Private" for a private instance while private events are hidden, else its subject.
QString rowTitle(const EventInstance& instance, bool showPrivate);
// The red, green and blue bytes of the instance colour at full opacity; `accent` without one.
QColor barColor(std::optional<Argb> colorInt, const QColor& accent);

// ---- Data source ---------------------------------------------------------------------------

struct SourceChoice {
    QString title;  // shown as it stands
    QString symbol; // symbol image name
    QString value;  // stored under "DataSource"
    bool operator==(const SourceChoice&) const = default;
};
// "All sources" ("all"), then every enabled source in the model's order.
std::vector<SourceChoice> sourceChoices(const std::vector<Source>& sources);
// The index of the choice whose value is `dataSource`; none when no choice holds it (a
// disabled or removed source, which the views read as "all").
std::optional<int> chosenIndex(const std::vector<SourceChoice>& choices, const QString& dataSource);

// ---- Sync status ---------------------------------------------------------------------------

struct SyncStatus {
    enum class State { active, error, lastSync, idle };
    State state = State::idle;
    QString symbol;      // "arrow.triangle.2.circlepath", "exclamationmark.triangle", "checkmark.circle"
    bool orange = false; // symbol and text in orange (an error and nothing running)
    QString text;        // the running message, the error, "Last synced …" or "On This Computer"
    double percent = 0;  // of the running sync, 0 to 100
    bool operator==(const SyncStatus&) const = default;
};
// The first running entry wins; else the first error (progress first, then the sources in
// order); else the latest sync time of any source, as a time of day only; else "On This Computer".
SyncStatus syncStatus(const std::map<std::string, SyncProgress>& progress, const std::vector<Source>& sources,
                      const Calendar& zone, bool use24Hour);

// ---- Commands ------------------------------------------------------------------------------

QString showHideTitle(bool showing);
QString syncTitle(bool syncing);
// "Sync Now" is offered unless every source is the local kind (nothing could sync).
bool canSyncNow(const std::vector<Source>& sources);

// ---- Placement -----------------------------------------------------------------------------

// The top-left corner of a popup of `size` opened from the tray: centred under the icon's
// rectangle when the icon sits in the upper half of `screen`, else centred above it; at the
// pointer when the tray gives no rectangle (opening upward or leftward where it would not fit).
// The popup is then kept inside `screen` (the screen's available area).
QPoint popupPosition(const QRect& trayGeometry, const QSize& size, const QRect& screen, const QPoint& cursor);

} // namespace harbinet::trayLogic
