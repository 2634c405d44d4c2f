// The day view's hour grid: one row per slot with its hour label and divider, the day's timed
// events as blocks laid out side by side, and the current-time line.
#include "Features/Day/DayGrid.h"

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Features/Day/DayLogic.h"
#include "Features/Day/DayView.h"
#include "Features/Day/WrappedText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace harbinet {

namespace {

QFont sized(QFont font, double pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

} // namespace

DayGrid::DayGrid(MonthContext context, DayKey day, bool printing, int printStartHour, int printHours,
                 QWidget* parent)
    : QWidget(parent), context_(context), day_(day), printing_(printing), printStartHour_(printStartHour),
      printHours_(printHours) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DayGrid::setInstances(std::vector<EventInstance> timed) {
    timed_ = std::move(timed);
    pressed_.reset();
    updateGeometry();
    update();
}

dayLayout::Settings DayGrid::settings() const {
    dayLayout::Settings s;
    s.printing = printing_;
    s.printStartHour = printing_ ? printStartHour_ : 0;
    s.printHours = printing_ ? printHours_ : 24;
    s.interval = context_.prefs.get(pref::dayViewInterval);
    s.minEventMinutes = context_.prefs.get(pref::minimumEventDisplaySize);
    s.maxPerSlot = context_.prefs.get(pref::maxEventsPerSlotDayView);
    return s;
}

Instant DayGrid::midnight() const {
    return day_.startIn(context_.model.calendar());
}

double DayGrid::gridWidth() const {
    return width() - 2 * horizontalPadding;
}

QSize DayGrid::sizeHint() const {
    const auto s = settings();
    const double height = dayLayout::hourHeight(s.interval) * dayLayout::hourCount(s) + 2 * verticalPadding;
    return {400, static_cast<int>(std::ceil(height))};
}

QSize DayGrid::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

std::vector<DayGrid::Block> DayGrid::blocks() const {
    const auto s = dayLayout::fittingColumns(settings(), gridWidth());
    std::vector<Block> result;
    for (auto& entry : dayLayout::layout(timed_, s)) {
        if (const auto rect = dayLayout::blockRect(entry, gridWidth(), midnight(), s)) {
            QRectF count;
            if (const auto at = dayLayout::countRect(entry, gridWidth(), midnight(), s)) {
                count = QRectF(at->x + horizontalPadding, at->y + verticalPadding, at->width, at->height);
            }
            result.push_back(Block{
                QRectF(rect->x + horizontalPadding, rect->y + verticalPadding, rect->width, rect->height),
                std::move(entry), count});
        }
    }
    return result;
}

std::optional<int> DayGrid::rowMinuteAt(double y) const {
    const auto s = settings();
    const auto rows = dayLayout::rowMinutes(s);
    const double slot = dayLayout::slotHeight(s.interval);
    const double offset = y - verticalPadding;
    if (offset < 0 || rows.empty()) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(offset / slot);
    return index < rows.size() ? std::optional(rows[index]) : std::nullopt;
}

std::optional<double> DayGrid::rowTop(int minute) const {
    const auto s = settings();
    const auto rows = dayLayout::rowMinutes(s);
    const auto it = std::find(rows.begin(), rows.end(), minute);
    if (it == rows.end()) {
        return std::nullopt;
    }
    return verticalPadding + static_cast<double>(it - rows.begin()) * dayLayout::slotHeight(s.interval);
}

std::optional<QRectF> DayGrid::nowLineFrame() const {
    const Instant now = context_.model.now();
    const bool today = DayKey::from(now, context_.model.calendar()) == day_;
    const auto line = dayLayout::nowLine(now, today, gridWidth(), midnight(), settings());
    if (!line) {
        return std::nullopt;
    }
    return QRectF(line->x + horizontalPadding, line->y + verticalPadding, line->width, 8);
}

std::optional<DayGrid::Block> DayGrid::blockAt(QPointF point) const {
    const auto all = blocks();
    // Later blocks are drawn over earlier ones, so they take the click.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->frame.contains(point)) {
            return *it;
        }
    }
    return std::nullopt;
}

void DayGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto s = settings();
    const QColor primary = palette().color(QPalette::WindowText);
    QColor secondary = primary;
    secondary.setAlphaF(0.55);
    QColor divider = primary;
    divider.setAlphaF(0.18);

    const bool use24 = context_.prefs.get(pref::use24Hour);
    const Calendar zone = context_.model.calendar();
    const double slot = dayLayout::slotHeight(s.interval);
    const QFont caption = sized(font(), 10);
    painter.setFont(caption);
    double top = verticalPadding;
    for (const int minute : dayLayout::rowMinutes(s)) {
        const bool whole = dayLayout::isWholeHour(minute);
        const QString label = dayLogic::hourLabel(midnight(), minute, zone, use24);
        if (!label.isEmpty()) {
            painter.setPen(secondary);
            painter.drawText(QRectF(horizontalPadding, top - 6, 44, slot), Qt::AlignRight | Qt::AlignTop,
                             label);
        }
        QColor line = divider;
        line.setAlphaF(divider.alphaF() * (whole ? 1.0 : 0.4));
        painter.setPen(QPen(line, 1));
        const double lineY = std::floor(top) + 0.5;
        painter.drawLine(QPointF(horizontalPadding + dayLayout::rowLineX, lineY),
                         QPointF(horizontalPadding + std::max(gridWidth(), dayLayout::rowLineX), lineY));
        top += slot;
    }

    for (const Block& block : blocks()) {
        paintBlock(painter, block);
        if (!block.count.isEmpty()) {
            // The count of a busy cluster's hidden events stands on its own beside the columns,
            // whole: "+133 more", or "+133" where the strip is narrower than that.
            const QFont countFont = sized(font(), 10, QFont::DemiBold);
            painter.setFont(countFont);
            QColor secondary = palette().color(QPalette::WindowText);
            secondary.setAlphaF(0.7);
            painter.setPen(secondary);
            painter.drawText(block.count, Qt::AlignLeft | Qt::AlignVCenter,
                             monthLogic::overflowText(block.entry.overflow, block.count.width(),
                                                      QFontMetricsF(countFont)));
        }
    }

    if (const auto now = nowLineFrame()) {
        const QColor red(0xFF, 0x3B, 0x30);
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(QRectF(now->x(), now->y(), 8, 8));
        painter.drawRect(QRectF(now->x() + 8, now->y() + 4 - 0.75, std::max(now->width() - 8, 0.0), 1.5));
    }
}

void DayGrid::paintBlock(QPainter& painter, const Block& block) const {
    const QRectF frame = block.frame;
    if (frame.width() <= 0 || frame.height() <= 0) {
        return;
    }
    const EventInstance& instance = block.entry.instance;
    const QColor color = DayView::color(instance);
    QPainterPath shape;
    shape.addRoundedRect(frame, 5, 5);
    painter.save();
    painter.setClipPath(shape);
    QColor fill = color;
    fill.setAlphaF(0.25);
    painter.fillRect(frame, fill);
    painter.fillRect(QRectF(frame.left(), frame.top(), 3, frame.height()), color);

    const QColor primary = palette().color(QPalette::WindowText);
    const QString title = dayLogic::label(instance, context_.prefs.get(pref::showPrivate),
                                          context_.prefs.get(pref::calendarFormatDayView));
    const QString time = dayLogic::timeText(instance, context_.prefs.get(pref::showStartTimeInDayView),
                                            context_.prefs.get(pref::showDurationInDayView),
                                            context_.model.calendar(), context_.prefs.get(pref::use24Hour));
    const QFont titleFont = sized(font(), 12, QFont::DemiBold);
    const QFont smallFont = sized(font(), 10.5);
    const QRectF content = frame.adjusted(4, 4, -4, -4);
    double y = content.top();
    const auto line = [&](const QFont& f, const QColor& pen, const QString& text, int lines = 1) {
        if (text.isEmpty() || y >= content.bottom()) {
            return;
        }
        const QFontMetricsF metrics(f);
        painter.setFont(f);
        painter.setPen(pen);
        const double width = std::max(content.width(), 0.0);
        // A wrapped title takes the lines it needs, at most `lines`.
        const QStringList shown = wrappedText::lines(text, f, width, lines);
        for (const QString& part : shown) {
            painter.drawText(QRectF(content.left(), y, width, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                             part);
            y += metrics.height();
        }
        y += 1;
    };

    if (frame.height() < 38) {
        // One line: the title, two spaces and the time in the smaller font. A block too low for
        // that line with its padding (a short event on hour rows) takes a smaller title, centred,
        // so the text keeps clear of the block's edges.
        QFont oneLineFont = titleFont;
        QFont restFont = smallFont;
        const double room = frame.height() - 4;
        if (QFontMetricsF(titleFont).height() > room - 4) {
            const double pixels = std::max(8.0, room * 0.68);
            oneLineFont = sized(font(), pixels, QFont::DemiBold);
            restFont = sized(font(), pixels);
            y = frame.top() + std::max(1.0, (frame.height() - QFontMetricsF(oneLineFont).height()) / 2);
        }
        const QFontMetricsF titleMetrics(oneLineFont);
        const QString& rest = time;
        const QString shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, content.width());
        painter.setFont(oneLineFont);
        painter.setPen(primary);
        painter.drawText(QRectF(content.left(), y, content.width(), titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, shownTitle);
        if (!rest.isEmpty()) {
            const double x =
                content.left() + titleMetrics.horizontalAdvance(shownTitle + QStringLiteral("  "));
            const QFontMetricsF smallMetrics(restFont);
            const double space = content.right() - x;
            if (space > 0) {
                painter.setFont(restFont);
                painter.drawText(QRectF(x, y + titleMetrics.ascent() - smallMetrics.ascent(), space,
                                        smallMetrics.height()),
                                 Qt::AlignLeft | Qt::AlignTop,
                                 smallMetrics.elidedText(rest, Qt::ElideRight, space));
            }
        }
    } else {
        line(titleFont, primary, title, 2);
        line(smallFont, primary, time);
        line(smallFont, primary, QString::fromStdString(instance.location));
    }
    painter.restore();
}

void DayGrid::mousePressEvent(QMouseEvent* event) {
    pressed_.reset();
    if (printing_ || event->button() != Qt::LeftButton) {
        return;
    }
    if (const auto block = blockAt(event->position())) {
        pressed_ = block->entry.instance.id;
    }
}

void DayGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (printing_ || event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    const auto block = blockAt(event->position());
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (block && block->entry.instance.id == *pressed) {
        emit blockClicked(block->entry.instance);
    }
}

void DayGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (printing_ || event->button() != Qt::LeftButton) {
        return;
    }
    if (blockAt(event->position())) {
        // A block is a button: its second click opens it like the first.
        mousePressEvent(event);
        return;
    }
    if (const auto minute = rowMinuteAt(event->position().y())) {
        emit rowDoubleClicked(*minute);
    }
}

} // namespace harbinet
