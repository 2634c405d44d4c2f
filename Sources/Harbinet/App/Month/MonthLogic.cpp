// The month window's rules that are not pixels.
#include "App/Month/MonthLogic.h"

#include "App/Shell/PanelLogic.h"
#include "App/UI/Contrast.h"
#include "App/UI/WeekdayLetter.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <date/date.h>
#include <limits>

namespace harbinet::monthLogic {

namespace {

// Qt numbers weekdays Monday = 1 ... Sunday = 7; ours run Sunday = 1 ... Saturday = 7.
Qt::DayOfWeek qtWeekday(int weekday) {
    return static_cast<Qt::DayOfWeek>((weekday + 5) % 7 + 1);
}

// Half away from zero, as the grid-line snapping wants it (std::round does exactly that).
double roundAway(double v) {
    return std::round(v);
}

} // namespace

// ---- Theme -------------------------------------------------------------------------------------

Theme themeFromRaw(const QString& raw) {
    return theme::fromRawValue(raw.toStdString()).value_or(theme::fallback);
}

Theme gridTheme(bool printing, const QString& raw) {
    return printing ? Theme::highContrastLight : themeFromRaw(raw);
}

QColor primaryText(Theme t) {
    return theme::isDark(t) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor secondaryText(Theme t) {
    return theme::isDark(t) ? QColor::fromRgbF(1, 1, 1, 0.6f) : QColor::fromRgbF(0, 0, 0, 0.55f);
}

QColor overflowColor(Theme t) {
    if (theme::isHighContrast(t)) {
        return primaryText(t);
    }
    return theme::isDark(t) ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.75f);
}

QColor accent() {
    return QColor(0x0A, 0x84, 0xFF);
}

QColor legibleText(const QColor& color, double contentOpacity, Theme t, double wanted) {
    return contrast::legibleAt(color, contentOpacity, theme::isDark(t) ? QColor(Qt::black) : QColor(Qt::white),
                               wanted);
}

// ---- Sizes and opacities -----------------------------------------------------------------------

double fontScale(double stored) {
    return std::isfinite(stored) && stored > 0 ? stored : 1.0;
}

double dayHeaderHeight(double scale) {
    // The number is drawn at 12.5 × the scale: its line (about 1.2 of that) plus room for the
    // badge's edge fits 20 × the scale. The chip count keeps 24 × the scale for this row.
    return std::max(20.0, 20.0 * fontScale(scale));
}

double inactiveOpacity(double stored, Theme storedTheme) {
    return stored >= 0 ? stored : panelLogic::themeInactiveOpacity(storedTheme);
}

double contentOpacity(bool printing, bool panelIsKey, double stored, Theme storedTheme) {
    if (printing || panelIsKey) {
        return 1.0;
    }
    return inactiveOpacity(stored, storedTheme);
}

double gridLineOpacity(double content) {
    return std::max(content, 0.5);
}

double cellOpacity(bool printing, bool panelIsKey, double stored, Theme storedTheme, bool isToday) {
    const double v = contentOpacity(printing, panelIsKey, stored, storedTheme);
    return isToday && !printing && !panelIsKey ? std::max(v, 0.8) : v;
}

// ---- Chips per cell ----------------------------------------------------------------------------

int maxChips(int maxPerCell, double rowHeight, double scale) {
    if (maxPerCell >= 1) {
        return maxPerCell;
    }
    const double fs = fontScale(scale);
    const double n = std::trunc((rowHeight - 24 * fs) / (17 * fs));
    if (!std::isfinite(n) || n < 1) {
        return 1;
    }
    return n > 10000 ? 10000 : static_cast<int>(n);
}

ChipFit chipFit(int count, int max) {
    const int shown = count > max ? std::max(max - 1, 0) : std::max(count, 0);
    return ChipFit{shown, std::max(count, 0) - shown};
}

int chipsThatFit(const std::vector<double>& chipHeights, int shown, int count, double top, double bottom,
                 double spacing, double overflowHeight) {
    shown = std::clamp(shown, 0, static_cast<int>(chipHeights.size()));
    for (; shown > 0; --shown) {
        double y = top;
        for (int i = 0; i < shown; ++i) {
            y += chipHeights[static_cast<std::size_t>(i)] + spacing;
        }
        const double end = shown < count ? y + overflowHeight : y - spacing;
        if (end <= bottom) {
            break;
        }
    }
    return shown;
}

QString overflowText(int hidden) {
    return QStringLiteral("+%1 more").arg(hidden);
}

QString overflowText(int hidden, double width, const QFontMetricsF& metrics) {
    QString text = overflowText(hidden);
    return metrics.horizontalAdvance(text) <= width ? text : QStringLiteral("+%1").arg(hidden);
}

QRect frameForSideMonths(const QRect& frame, int delta, const QRect& screen) {
    QRect grown = frame.adjusted(-delta, 0, 0, 0);
    if (grown.width() < 1) {
        return frame;
    }
    if (!screen.isEmpty() && grown.left() < screen.left()) {
        grown.moveLeft(screen.left());
    }
    return grown;
}

// ---- Weekdays and weeks ------------------------------------------------------------------------

int firstWeekday(int stored, const QLocale& locale) {
    if (stored >= 1 && stored <= 7) {
        return stored;
    }
    return static_cast<int>(locale.firstDayOfWeek()) % 7 + 1;
}

std::array<int, 7> headerWeekdays(int first) {
    std::array<int, 7> days{};
    for (int i = 0; i < 7; ++i) {
        days[static_cast<std::size_t>(i)] = (first + i - 1) % 7 + 1;
    }
    return days;
}

QStringList headerLabels(int first, const QLocale& locale) {
    QStringList labels;
    for (int weekday : headerWeekdays(first)) {
        labels << locale.dayName(qtWeekday(weekday), QLocale::ShortFormat).toUpper();
    }
    return labels;
}

QStringList narrowHeaderLabels(int first, const QLocale& locale) {
    QStringList labels;
    for (int weekday : headerWeekdays(first)) {
        labels << weekdayLetter(locale, qtWeekday(weekday));
    }
    return labels;
}

int isoWeek(DayKey day, const Calendar& calendar) {
    // Three elapsed days (72 hours), not three calendar days: across a daylight-saving change the
    // instant lands an hour off midnight, which still falls inside the same ISO week.
    constexpr std::chrono::hours threeElapsedDays{72};
    const Instant t = day.startIn(calendar) + threeElapsedDays;
    const LocalDateTime local = calendar.split(t);
    return QDate(local.year, local.month, local.day).weekNumber();
}

bool inMonth(DayKey day, int shownMonth) {
    return day.month() == shownMonth;
}

// ---- Grid lines --------------------------------------------------------------------------------

GridLineStyle gridLineStyle(Theme t) {
    if (theme::isHighContrast(t)) {
        return {theme::isDark(t) ? QColor(Qt::white) : QColor(Qt::black), 2.0};
    }
    return {theme::isDark(t) ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.1f), 1.0};
}

std::vector<QRectF> gridLineRects(double w, double h, int columns, int rows, double leading, double lineWidth,
                                  double s) {
    std::vector<QRectF> rects;
    if (!(s > 0) || !std::isfinite(s)) {
        s = 1;
    }
    const double S = std::max(s, 1.0);
    const double t = std::max(roundAway(lineWidth * s) / s, 1 / S);
    // Each edge on a whole device pixel, never thinner than one.
    const auto snapped = [&](double x, double y, double width, double height) {
        const double left = roundAway(x * S) / S;
        const double top = roundAway(y * S) / S;
        const double right = roundAway((x + width) * S) / S;
        const double bottom = roundAway((y + height) * S) / S;
        rects.emplace_back(left, top, std::max(right - left, 1 / S), std::max(bottom - top, 1 / S));
    };
    if (columns > 1) {
        const double cw = (w - leading) / columns;
        for (int i = 1; i < columns; ++i) {
            snapped(roundAway((leading + i * cw) * s) / s - t / 2, 0, t, h);
        }
    }
    if (rows > 1) {
        const double rh = h / rows;
        for (int j = 1; j < rows; ++j) {
            snapped(leading, roundAway(j * rh * s) / s - t / 2, w - leading, t);
        }
    }
    return rects;
}

std::vector<QRectF> gridLinePieces(const std::vector<QRectF>& lines, double scale, int maxRows) {
    const double S = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    const double longest = std::max(maxRows, 1) / S;
    const auto isShort = [&](const QRectF& r) { return r.height() * S <= std::max(maxRows, 1); };
    std::vector<QRectF> pieces;
    std::vector<std::pair<double, double>> crossings;
    for (const QRectF& line : lines) {
        if (isShort(line)) {
            pieces.push_back(line);
            continue;
        }
        crossings.clear();
        for (const QRectF& other : lines) {
            if (isShort(other) && other.left() < line.right() && other.right() > line.left()) {
                crossings.emplace_back(other.top(), other.bottom());
            }
        }
        std::sort(crossings.begin(), crossings.end());
        double top = line.top();
        const auto runTo = [&](double bottom) {
            for (; top < bottom; top = std::min(top + longest, bottom)) {
                pieces.emplace_back(line.left(), top, line.width(), std::min(longest, bottom - top));
            }
        };
        for (const auto& [from, to] : crossings) {
            runTo(std::min(from, line.bottom()));
            top = std::max(top, to);
        }
        runTo(line.bottom());
    }
    return pieces;
}

// ---- Day cell ----------------------------------------------------------------------------------

CellBackground cellBackground(bool dropTarget, bool hover, bool printing, bool isToday) {
    if (dropTarget) {
        return CellBackground::dropTarget;
    }
    if (hover && !printing) {
        return CellBackground::hover;
    }
    return isToday ? CellBackground::today : CellBackground::clear;
}

QColor cellBackgroundColor(CellBackground background, Theme t) {
    QColor c;
    switch (background) {
    case CellBackground::dropTarget:
        c = accent();
        c.setAlphaF(0.22f);
        return c;
    case CellBackground::hover:
        c = primaryText(t);
        c.setAlphaF(0.05f);
        return c;
    case CellBackground::today:
        c = accent();
        c.setAlphaF(0.08f);
        return c;
    case CellBackground::clear:
        break;
    }
    return QColor(Qt::transparent);
}

QColor dayNumberColor(Theme t, bool isToday, bool inMonth) {
    if (isToday) {
        return QColor(Qt::white);
    }
    if (inMonth) {
        return primaryText(t);
    }
    QColor c = secondaryText(t);
    c.setAlphaF(c.alphaF() * 0.7f);
    return c;
}

QString cellAccessibilityText(DayKey day, int events, const QLocale& locale) {
    const QString date = locale.toString(QDate(day.year(), day.month(), day.day()), QLocale::LongFormat);
    return date + QStringLiteral(", ") +
           (events == 1 ? QStringLiteral("1 event") : QStringLiteral("%1 events").arg(events));
}

// ---- Window and titles ------------------------------------------------------------------------

QString monthTitle(Instant t, const Calendar& calendar, const QLocale& locale) {
    const LocalDateTime local = calendar.split(t);
    return locale.standaloneMonthName(local.month, QLocale::LongFormat) + QLatin1Char(' ') +
           QString::number(local.year);
}

std::pair<Instant, Instant> sideMonths(Instant month, const Calendar& calendar) {
    return {calendar.addMonths(month, -1), calendar.addMonths(month, 1)};
}

int monthNumber(Instant t, const Calendar& calendar) {
    return calendar.split(t).month;
}

// ---- Mini month --------------------------------------------------------------------------------

MiniMonthLayout miniMonthLayout(Instant month, const Calendar& calendar, int first) {
    const LocalDateTime local = calendar.split(month);
    const DayKey firstDay = DayKey::from(local.year, local.month, 1);
    const date::year_month_day_last last{
        date::year{local.year}, date::month_day_last{date::month{static_cast<unsigned>(local.month)}}};
    return MiniMonthLayout{firstDay, (firstDay.weekday() - first + 7) % 7,
                           static_cast<int>(static_cast<unsigned>(last.day()))};
}

MiniDayStyle miniDayStyle(bool isToday, int events) {
    if (isToday) {
        return MiniDayStyle::today;
    }
    return events > 0 ? MiniDayStyle::hasEvents : MiniDayStyle::plain;
}

} // namespace harbinet::monthLogic
