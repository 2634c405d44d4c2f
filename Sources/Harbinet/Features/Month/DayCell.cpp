// One day of the month grid: the day number (on an accent circle for today), the chips that fit, a
// "+N more" line for the rest, and a background for today, the pointer and a drag over it.
#include "Features/Month/DayCell.h"

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/AccessibleName.h"
#include "App/UI/Contrast.h"
#include "Features/Month/ChipLogic.h"
#include "Features/Month/EventChip.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <vector>

namespace harbinet {

namespace {

constexpr double inset = 3;
constexpr double spacing = 1.5;

} // namespace

DayCell::DayCell(MonthContext context, DayCellData data, QWidget* parent)
    : QWidget(parent), context_(context) {
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    clickTimer_.setSingleShot(true);
    connect(&clickTimer_, &QTimer::timeout, this, [this] {
        context_.windows.showDay(data_.day);
        emit idle();
    });
    setData(std::move(data));
}

void DayCell::setData(DayCellData data) {
    data_ = std::move(data);
    data_.maxChips = std::max(1, data_.maxChips);
    filled_ = 0;
    setAccessibleNameIfChanged(*this, accessibilityText());
    layoutChips();
}

double DayCell::fontScale() const {
    return monthLogic::fontScale(context_.prefs.get(pref::fontScale));
}

void DayCell::setMaxChips(int maxChips) {
    maxChips = std::max(1, maxChips);
    if (maxChips == data_.maxChips) {
        return;
    }
    data_.maxChips = maxChips;
    layoutChips();
}

std::vector<EventChip*> DayCell::visibleChips() const {
    return {chips_.begin(), chips_.begin() + shown_};
}

int DayCell::makeChips(int shown) {
    DaySummary& summary = data_.summary;
    if (static_cast<int>(summary.first.size()) < shown) {
        summary = context_.model.daySummary(data_.day, data_.maxChips);
        shown = monthLogic::chipFit(summary.count, data_.maxChips).shown;
    }
    shown = std::min(shown, static_cast<int>(summary.first.size()));
    for (; filled_ < static_cast<std::size_t>(shown); ++filled_) {
        const EventInstance& instance = summary.first[filled_];
        if (filled_ < chips_.size()) {
            chips_[filled_]->setInstance(instance, data_.day, data_.theme);
            continue;
        }
        auto* chip = new EventChip(context_, instance, data_.day, data_.theme, this);
        connect(chip, &EventChip::dragFinished, this, [this] {
            if (!isBusy()) {
                emit idle();
            }
        });
        chip->hide();
        chips_.push_back(chip);
    }
    return shown;
}

bool DayCell::isBusy() const {
    return clickTimer_.isActive() ||
           std::any_of(chips_.begin(), chips_.end(), [](const EventChip* c) { return c->isDragging(); });
}

double DayCell::contentOpacity() const {
    const auto& prefs = context_.prefs;
    return monthLogic::cellOpacity(data_.printing, context_.model.panelIsKey(),
                                   prefs.get(pref::inactiveOpacity), prefs.theme(), data_.isToday);
}

QString DayCell::accessibilityText() const {
    return monthLogic::cellAccessibilityText(data_.day, data_.summary.events, QLocale());
}

void DayCell::layoutChips() {
    const double fs = fontScale();
    shown_ = makeChips(monthLogic::chipFit(data_.summary.count, data_.maxChips).shown);
    double y = inset + monthLogic::dayHeaderHeight(fs) + spacing;
    QFont overflowFont = this->font();
    overflowFont.setPixelSize(std::max(1, static_cast<int>(std::lround(10.5 * fs))));
    const double overflowHeight = QFontMetricsF(overflowFont).height();
    // The chips as tall as their text makes them (taller than the count assumed at a large text
    // size): the last chip that would be cut at the bottom gives its place to "+N more".
    std::vector<double> heights;
    heights.reserve(static_cast<std::size_t>(std::max(shown_, 0)));
    for (int i = 0; i < shown_; ++i) {
        heights.push_back(chips_[static_cast<std::size_t>(i)]->sizeHint().height());
    }
    // A cell its grid has not placed yet (a grid not shown) has no height of its own to fit.
    if (testAttribute(Qt::WA_Resized)) {
        shown_ = monthLogic::chipsThatFit(heights, shown_, data_.summary.count, y, height() - inset, spacing,
                                          overflowHeight);
    }
    hidden_ = std::max(0, data_.summary.count - shown_);
    const double width = std::max(0.0, this->width() - 2 * inset);
    const double opacity = contentOpacity();
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        EventChip* chip = chips_[i];
        if (static_cast<int>(i) < shown_) {
            const int h = chip->sizeHint().height();
            chip->setGeometry(static_cast<int>(inset), static_cast<int>(std::lround(y)),
                              static_cast<int>(width), h);
            chip->setContentOpacity(opacity);
            chip->show();
            y += h + spacing;
        } else {
            chip->hide();
        }
    }
    if (hidden_ > 0) {
        overflowRect_ = QRectF(inset + 4, y, std::max(0.0, width - 4), overflowHeight);
    } else {
        overflowRect_ = QRectF();
    }
    update();
}

void DayCell::resizeEvent(QResizeEvent*) {
    layoutChips();
}

void DayCell::paintEvent(QPaintEvent*) {
    const double fs = fontScale();
    const Theme theme = data_.theme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double opacity = contentOpacity();
    painter.setOpacity(opacity);
    for (EventChip* chip : visibleChips()) {
        chip->setContentOpacity(opacity);
    }

    const auto background = monthLogic::cellBackground(dropTarget_, hover_, data_.printing, data_.isToday);
    if (background != monthLogic::CellBackground::clear) {
        painter.fillRect(rect(), monthLogic::cellBackgroundColor(background, theme));
    }

    // The day number in a box at least 22 x 20 (larger with the text size), on the accent
    // circle for today.
    QFont font = this->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(12.5 * fs))));
    font.setWeight(data_.isToday ? QFont::Bold : QFont::Medium);
    const QString number = QString::number(data_.day.day());
    const QFontMetricsF metrics(font);
    const double header = monthLogic::dayHeaderHeight(fs);
    const QRectF box(inset, inset, std::max(header + 2, metrics.horizontalAdvance(number) + 6), header);
    if (data_.isToday) {
        const double d = std::min(box.width(), box.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(monthLogic::accent());
        painter.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
    }
    painter.setFont(font);
    // A dimmed panel keeps its numbers legible: 4.5:1 for the month's, 3:1 for the faint ones
    // of the months beside it (today's stands on its own badge).
    const QColor numberColor = monthLogic::dayNumberColor(theme, data_.isToday, data_.inMonth);
    painter.setPen(data_.isToday ? numberColor
                                 : monthLogic::legibleText(numberColor, opacity, theme,
                                                           data_.inMonth ? contrast::text : contrast::faint));
    painter.drawText(box, Qt::AlignCenter, number);

    if (hidden_ > 0) {
        QFont small = this->font();
        small.setPixelSize(std::max(1, static_cast<int>(std::lround(10.5 * fs))));
        small.setWeight(QFont::DemiBold);
        painter.setFont(small);
        painter.setPen(monthLogic::overflowColor(theme));
        painter.drawText(overflowRect_, Qt::AlignLeft | Qt::AlignVCenter,
                         monthLogic::overflowText(hidden_, overflowRect_.width(), QFontMetricsF(small)));
    }
}

void DayCell::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void DayCell::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void DayCell::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
}

void DayCell::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_ || e->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    if (doubleClicked_) {
        // The release that ends a double click is not a click of its own.
        doubleClicked_ = false;
        return;
    }
    if (!rect().contains(e->position().toPoint())) {
        return;
    }
    if (overflowRect_.contains(e->position())) {
        context_.windows.showDay(data_.day);
        return;
    }
    // Wait out the double-click interval: the clicks of a double click are not single clicks.
    clickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void DayCell::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    doubleClicked_ = true;
    const bool wasBusy = clickTimer_.isActive();
    clickTimer_.stop();
    if (context_.prefs.get(pref::doubleClickToAdd)) {
        const CalendarEvent event = context_.model.newEvent(data_.day);
        context_.windows.showEditor(event, std::nullopt);
    }
    if (wasBusy && !isBusy()) {
        emit idle();
    }
}

void DayCell::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData() && e->mimeData()->hasText()) {
        dropTarget_ = true;
        e->acceptProposedAction();
        update();
    } else {
        e->ignore();
    }
}

void DayCell::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData() && e->mimeData()->hasText()) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void DayCell::dragLeaveEvent(QDragLeaveEvent*) {
    dropTarget_ = false;
    update();
}

void DayCell::dropEvent(QDropEvent* e) {
    dropTarget_ = false;
    update();
    if (!e->mimeData() || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    const auto payload = chipLogic::parsePayload(e->mimeData()->text());
    if (!payload) {
        return;
    }
    // The move reloads the grid, which retires this cell; run it after the drop has returned,
    // with the day and model as they were at the drop.
    MonthModel* model = &context_.model;
    const DayKey day = data_.day;
    QMetaObject::invokeMethod(
        model,
        [model, payload = *payload, day] { model->moveEvent(payload.eventId, payload.instanceStart, day); },
        Qt::QueuedConnection);
}

} // namespace harbinet
