// A small month calendar: the month's name and year, one-letter weekday names and the days as
// small buttons.
#include "App/Month/MiniMonth.h"

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace harbinet {

namespace {

constexpr double rowSpacing = 2;
// With `rowSpacing` each row of days takes 20 pixels. `heightForWidth` and `dayRect` both build on
// these values and must stay in agreement, or the last row is cut off.
constexpr double dayHeight = 18;
constexpr double stackSpacing = 4;

// Pixel sizes are whole numbers in Qt, so the 10.5 asked for by the day numbers is rounded to 11.
QFont sized(QFont f, double pixels, QFont::Weight weight) {
    f.setPixelSize(static_cast<int>(std::lround(pixels)));
    f.setWeight(weight);
    return f;
}

} // namespace

// `context` refers to the model and the preferences, which must outlive this widget. The policy
// makes layouts ask `heightForWidth`, since the height follows the number of weeks shown.
MiniMonth::MiniMonth(MonthContext context, Instant month, std::optional<Theme> theme, PickAction onPick,
                     QWidget* parent)
    : QWidget(parent), context_(context), month_(month), theme_(theme), onPick_(std::move(onPick)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&context_.model, &MonthModel::changed, this, qOverload<>(&QWidget::update));
    connect(&context_.model, &MonthModel::revisionChanged, this, qOverload<>(&QWidget::update));
    // A preference can move the first weekday and with it the number of rows, so the layout is
    // asked for a new height before the repaint.
    connect(&context_.prefs, &Preferences::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void MiniMonth::setMonth(Instant month) {
    // Months differ in rows: 28 days with no blanks need four, 31 days after six blanks need six.
    // Hence the geometry update as well as the repaint.
    month_ = month;
    updateGeometry();
    update();
}

// An empty theme means that painting takes the preferences' theme at that moment. Colours don't
// affect the size, so a repaint is enough.
void MiniMonth::setTheme(std::optional<Theme> theme) {
    theme_ = theme;
    update();
}

void MiniMonth::setContentOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

int MiniMonth::firstWeekday() const {
    return monthLogic::firstWeekday(context_.prefs.get(pref::firstWeekday), QLocale());
}

QString MiniMonth::title() const {
    return monthLogic::monthTitle(month_, context_.model.calendar(), QLocale());
}

double MiniMonth::titleHeight() const {
    return std::ceil(QFontMetricsF(sized(font(), 12, QFont::DemiBold)).height());
}

double MiniMonth::headerHeight() const {
    return std::ceil(QFontMetricsF(sized(font(), 9, QFont::DemiBold)).height());
}

int MiniMonth::rowCount() const {
    const auto layout = monthLogic::miniMonthLayout(month_, context_.model.calendar(), firstWeekday());
    // Adding 6 rounds the division up: 2 blanks and 31 days give 39 / 7 = 5 rows.
    return (layout.blanks + layout.dayCount + 6) / 7;
}

// The width is ignored because the rows have a fixed height; five rows add 100 pixels below the
// title and weekday letters. Each row counts one spacing, the one above it, as `dayRect` places
// them.
int MiniMonth::heightForWidth(int) const {
    return static_cast<int>(
        std::ceil(titleHeight() + stackSpacing + headerHeight() + rowCount() * (rowSpacing + dayHeight)));
}

QSize MiniMonth::sizeHint() const {
    return QSize(170, heightForWidth(170));
}

// `n` is the day of the month, from 1. With 2 blanks, day 1 has index 2, the third column of the
// first row, and day 6 has index 7, the first column one row (20 pixels) lower.
QRectF MiniMonth::dayRect(int n) const {
    const auto layout = monthLogic::miniMonthLayout(month_, context_.model.calendar(), firstWeekday());
    const int index = layout.blanks + n - 1;
    const double columnWidth = width() / 7.0;
    const double top = titleHeight() + stackSpacing + headerHeight() + rowSpacing;
    return QRectF((index % 7) * columnWidth, top + (index / 7) * (dayHeight + rowSpacing), columnWidth,
                  dayHeight);
}

// Tests the same rectangles that painting uses, so a click matches what is drawn. The title, the
// weekday letters, the blanks and the gaps between rows belong to no day and give nothing.
// `QRectF::contains` counts the edges as inside, so a point on the border of two columns goes to
// the earlier day.
std::optional<DayKey> MiniMonth::dayAt(const QPointF& position) const {
    const auto layout = monthLogic::miniMonthLayout(month_, context_.model.calendar(), firstWeekday());
    for (int n = 1; n <= layout.dayCount; ++n) {
        if (dayRect(n).contains(position)) {
            return layout.firstDay.adding(n - 1);
        }
    }
    return std::nullopt;
}

void MiniMonth::paintEvent(QPaintEvent*) {
    // Every colour is one of the standard ones, so the theme handed in changes nothing but the
    // foreground of a dark panel.
    const Theme t = theme_.value_or(context_.prefs.theme());
    const QColor primary = monthLogic::primaryText(t);
    const QColor secondary = monthLogic::secondaryText(t);
    const MonthModel& model = context_.model;
    const Calendar calendar = model.calendar();
    const auto layout = monthLogic::miniMonthLayout(month_, calendar, firstWeekday());
    // Taken from the model's clock and zone at each paint, so after midnight the mark moves with
    // the next repaint.
    const DayKey today = DayKey::from(model.now(), calendar);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything drawn after it, today's circle included.
    painter.setOpacity(opacity_);
    painter.setPen(primary);
    painter.setFont(sized(font(), 12, QFont::DemiBold));
    painter.drawText(QRectF(0, 0, width(), titleHeight()), Qt::AlignLeft | Qt::AlignVCenter, title());

    const double columnWidth = width() / 7.0;
    const double headerTop = titleHeight() + stackSpacing;
    painter.setFont(sized(font(), 9, QFont::DemiBold));
    painter.setPen(secondary);
    const QStringList letters = monthLogic::narrowHeaderLabels(firstWeekday(), QLocale());
    for (int i = 0; i < letters.size(); ++i) {
        painter.drawText(QRectF(i * columnWidth, headerTop, columnWidth, headerHeight()), Qt::AlignCenter,
                         letters[i]);
    }

    for (int n = 1; n <= layout.dayCount; ++n) {
        const DayKey day = layout.firstDay.adding(n - 1);
        const auto style = monthLogic::miniDayStyle(day == today, model.daySummary(day, 0).events);
        const QRectF cell = dayRect(n);
        // A 20 by 18 box around the cell's centre, independent of the column width. Below a widget
        // width of 140 pixels neighbouring boxes overlap.
        const QRectF label(cell.center().x() - 10, cell.center().y() - 9, 20, 18);
        QFont::Weight weight = QFont::Normal;
        QColor color = secondary;
        if (style == monthLogic::MiniDayStyle::today) {
            // Without a pen the circle gets no outline; the pen is set again below, before the
            // number is drawn.
            painter.setPen(Qt::NoPen);
            painter.setBrush(monthLogic::accent());
            painter.drawEllipse(QRectF(label.center().x() - 9, label.top(), 18, 18));
            weight = QFont::Bold;
            color = Qt::white;
        } else if (style == monthLogic::MiniDayStyle::hasEvents) {
            weight = QFont::DemiBold;
            color = primary;
        }
        painter.setFont(sized(font(), 10.5, weight));
        painter.setPen(color);
        painter.drawText(label, Qt::AlignCenter, QString::number(n));
    }
}

void MiniMonth::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        return;
    }
    // The position at release decides the day, not the one where the button went down.
    const auto day = dayAt(e->position());
    if (!day) {
        return;
    }
    // A given pick action replaces opening the day window; the two never both run.
    if (onPick_) {
        onPick_(*day);
    } else {
        context_.windows.showDay(*day);
    }
}

} // namespace harbinet
