// The month window's rules that are not pixels: theme colours, the inactive opacities of the
// grid, its cells and the side months, the chips that fit a cell, the weekday header, ISO week
// numbers, grid-line rectangles, cell backgrounds, titles and the mini month's blanks.
//
// Every function is pure, so the rules can be checked as tables; the widgets only paint what
// these return.
#pragma once

#include "App/UI/Theme.h"
#include "Records/EventInstance.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QColor>
#include <QFontMetricsF>
#include <QLocale>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace harbinet::monthLogic {

// ---- Theme -------------------------------------------------------------------------------------

// The theme of a stored name; a name that is none of the six reads as darkTransparent.
Theme themeFromRaw(const QString& raw);
// A printed grid always draws as highContrastLight.
Theme gridTheme(bool printing, const QString& raw);
// White for a dark theme, else black.
QColor primaryText(Theme theme);
// White at 0.6 for a dark theme, else black at 0.55.
QColor secondaryText(Theme theme);
// The "+N more" line: it stays legible where the panel is dimmed over the desktop (half of a
// secondary text over a black desktop is a dark grey), so it stands between the secondary and
// the primary text, and a high-contrast theme draws it in its primary text colour.
QColor overflowColor(Theme theme);
// The colour the views use for "the platform's accent colour"; fixed so that renders match on
// every desktop.
QColor accent();
// `color` drawn at `contentOpacity` (a dimmed, inactive panel) made just opaque enough to keep
// `wanted` contrast (contrast::text, contrast::faint) over the darkest desktop under a dark
// theme (black) or the lightest under a light one (white).
QColor legibleText(const QColor& color, double contentOpacity, Theme theme, double wanted);

// ---- Sizes and opacities -----------------------------------------------------------------------

// "FontScale" as the views use it: a value that is not a positive finite number reads as 1,
// because the chip count divides by it.
double fontScale(double stored);

// The opacity of an inactive panel's content: "InactiveOpacity" when it is 0 or more, else the
// default of the stored theme. A NaN preference counts as negative.
double inactiveOpacity(double stored, Theme storedTheme);
// The grid's header and cells: 1 when printing or when the panel is key, else the inactive
// opacity, with no lower bound.
double contentOpacity(bool printing, bool panelIsKey, double stored, Theme storedTheme);
// The grid lines never fade below 0.5.
double gridLineOpacity(double contentOpacity);
// A day cell: today's never fades below 0.8 while the panel is inactive.
double cellOpacity(bool printing, bool panelIsKey, double stored, Theme storedTheme, bool isToday);

// The height of a day cell's header row, which holds the day number (on today's badge): 20
// points, growing with the text size so a larger number stays inside its badge.
double dayHeaderHeight(double fontScale);

// ---- Chips per cell ----------------------------------------------------------------------------

// The chips a cell offers: "MaxEventsPerCell" when 1 or more, else as many 17-point chips as
// fit under the 24-point header of a row `rowHeight` tall, at least 1.
int maxChips(int maxPerCell, double rowHeight, double fontScale);

struct ChipFit {
    int shown = 0;  // the first `shown` instances get a chip
    int hidden = 0; // counted on the "+N more" line when 1 or more
    bool operator==(const ChipFit&) const = default;
};
// When the instances do not all fit, one chip place goes to the overflow line.
ChipFit chipFit(int count, int maxChips);
// Of the first `shown` chips of a day of `count` instances, how many the cell's height holds:
// chips of `chipHeights` stacked from `top` with `spacing` between them, and below the last
// one the "+N more" line (`overflowHeight`) while any instance is left out, all above `bottom`.
// A chip that would be cut at the bottom edge, or leave no room for that line, is left out too.
int chipsThatFit(const std::vector<double>& chipHeights, int shown, int count, double top, double bottom,
                 double spacing, double overflowHeight);
// "+N more".
QString overflowText(int hidden);
// The same in `width` points of `metrics`' font; a cell too narrow for it reads "+2".
QString overflowText(int hidden, double width, const QFontMetricsF& metrics);

// The panel's frame when the side months (a column `delta` wide, negative when they go) come
// in on the left: the grid keeps its width and its place, the frame grows to the left, and is
// shifted back inside `screen` (the screen's available area) when the growth leaves it.
QRect frameForSideMonths(const QRect& frame, int delta, const QRect& screen);

// ---- Weekdays and weeks ------------------------------------------------------------------------

// The first weekday, 1 = Sunday ... 7 = Saturday: "FirstWeekday" when 1-7, else the locale's.
int firstWeekday(int stored, const QLocale& locale);
// The seven weekdays (1 = Sunday ... 7 = Saturday) of the header, starting at `firstWeekday`.
std::array<int, 7> headerWeekdays(int firstWeekday);
// The grid header: the locale's short weekday names in upper case, in header order.
QStringList headerLabels(int firstWeekday, const QLocale& locale);
// The mini month's header: the locale's one-letter weekday names, in header order.
QStringList narrowHeaderLabels(int firstWeekday, const QLocale& locale);

// The ISO-8601 week number shown for a row that begins on `day`: the week of the instant 72
// hours after the day's midnight in `calendar` (so a row beginning on Sunday shows the week of
// its Wednesday, one beginning on Monday that of its Thursday).
int isoWeek(DayKey day, const Calendar& calendar);

// Whether `day` falls in the shown month; only the month number is compared.
bool inMonth(DayKey day, int shownMonth);

// ---- Grid lines --------------------------------------------------------------------------------

struct GridLineStyle {
    QColor color;
    double width = 1.0;
    bool operator==(const GridLineStyle&) const = default;
};
// High contrast: opaque white or black, 2 points; else white at 0.12 or black at 0.1, 1 point.
GridLineStyle gridLineStyle(Theme theme);

// The rectangles of the lines between `columns` x `rows` cells in a W x H area whose left
// `leading` points hold no vertical lines, snapped to the device pixels of `scale`.
std::vector<QRectF> gridLineRects(double width, double height, int columns, int rows, double leading,
                                  double lineWidth, double scale);

// The pixels of `lines` (as gridLineRects gives them: each line at most `maxRows` device pixels
// tall spans the width of every taller line it crosses) as pieces that do not overlap and are at
// most `maxRows` device pixels tall. A crossing painted twice would show darker under the lines'
// opacity, and the raster engine hands fills of more rows to its thread pool, whose hand-over
// costs far more than a one-pixel line.
std::vector<QRectF> gridLinePieces(const std::vector<QRectF>& lines, double scale, int maxRows);

// ---- Day cell ----------------------------------------------------------------------------------

enum class CellBackground { clear, today, hover, dropTarget };
CellBackground cellBackground(bool dropTarget, bool hover, bool printing, bool isToday);
// The colour of a background: accent at 0.22, primary at 0.05, accent at 0.08, or clear.
QColor cellBackgroundColor(CellBackground background, Theme theme);

// The day number: white for today, primary inside the shown month, else secondary at a further
// 0.7.
QColor dayNumberColor(Theme theme, bool isToday, bool inMonth);

// The full date, ", ", and "1 event" or "N events", `events` being the day's non-holiday
// instances.
QString cellAccessibilityText(DayKey day, int events, const QLocale& locale);

// ---- Window and titles ------------------------------------------------------------------------

// "MMMM yyyy" of the month holding `t` in `calendar` ("December 2026").
QString monthTitle(Instant t, const Calendar& calendar, const QLocale& locale);
// The months before and after the shown instant, a calendar month each way.
std::pair<Instant, Instant> sideMonths(Instant month, const Calendar& calendar);
// The month number (1-12) of `t` in `calendar`.
int monthNumber(Instant t, const Calendar& calendar);

// ---- Mini month --------------------------------------------------------------------------------

struct MiniMonthLayout {
    DayKey firstDay;  // the 1st of the month
    int blanks = 0;   // empty places before the 1st
    int dayCount = 0; // 28 to 31
    bool operator==(const MiniMonthLayout&) const = default;
};
MiniMonthLayout miniMonthLayout(Instant month, const Calendar& calendar, int firstWeekday);

enum class MiniDayStyle { plain, hasEvents, today };
// Today wins over events; holidays alone never mark a day (`events` counts the day's
// non-holiday instances).
MiniDayStyle miniDayStyle(bool isToday, int events);

} // namespace harbinet::monthLogic
