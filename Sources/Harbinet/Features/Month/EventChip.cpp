// One event or holiday in a day cell: a dot, the start time and the name for a timed event, a
// coloured bar for an all-day event, an italic grey name for a holiday.
#include "Features/Month/EventChip.h"

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/AccessibleName.h"
#include "App/UI/Contrast.h"
#include "App/UI/EmojiImages.h"
#include "Features/Month/ChipDot.h"
#include "Features/Month/ChipLogic.h"
#include "Features/Month/ChipName.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>
#include <cmath>

namespace harbinet {

EventChip::EventChip(MonthContext context, EventInstance instance, DayKey day, Theme theme, QWidget* parent)
    : QWidget(parent), context_(context), instance_(std::move(instance)), day_(day), theme_(theme) {
    setAttribute(Qt::WA_Hover);
    updateAccessibleName();
    prefetchEmoji();
}

void EventChip::setInstance(EventInstance instance, DayKey day, Theme theme) {
    instance_ = std::move(instance);
    day_ = day;
    theme_ = theme;
    pressed_ = false;
    updateAccessibleName();
    prefetchEmoji();
    update();
}

chipLogic::ChipLook EventChip::look() const {
    const auto mode = chipLogic::colorMode(context_.prefs.get(pref::monthViewCategoryColorMode));
    return chipLogic::look(instance_, mode, theme_, context_.prefs.get(pref::strikeCompleted));
}

QFont EventChip::timeFont(const chipLogic::ChipLook& look) const {
    const double fs = monthLogic::fontScale(context_.prefs.get(pref::fontScale));
    QFont font = this->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * fs))));
    font.setWeight(look.semibold ? QFont::DemiBold : QFont::Normal);
    font.setItalic(look.italic);
    return font;
}

void EventChip::prefetchEmoji() {
    if (instance_.emoji.empty()) {
        return;
    }
    const chipLogic::ChipLook chipLook = look();
    QFont font = timeFont(chipLook);
    font.setStrikeOut(chipLook.strike);
    emojiImages::prefetch(QString::fromStdString(instance_.emoji), font, chipLook.nameColor, devicePixelRatioF());
}

void EventChip::updateAccessibleName() {
    const QString name = chipLogic::accessibilityLabel(instance_, context_.prefs.get(pref::showPrivate),
                                                       [this](Instant t, bool s) { return timeText(t, s); });
    setAccessibleNameIfChanged(*this, name);
}

QString EventChip::timeText(Instant t, bool shortForm) const {
    return context_.prefs.timeText(t, shortForm, context_.model.calendar());
}

QString EventChip::tooltipText() const {
    if (!context_.prefs.get(pref::hoverDetails)) {
        return {};
    }
    const bool showPrivate = context_.prefs.get(pref::showPrivate);
    std::optional<QString> note;
    if (!instance_.isHoliday && !(instance_.isPrivate && !showPrivate)) {
        if (const auto event = context_.model.storedEvent(instance_.eventId)) {
            note = QString::fromStdString(event->note);
        }
    }
    return chipLogic::tooltip(
        instance_, showPrivate, [this](Instant t, bool s) { return timeText(t, s); }, note);
}

std::unique_ptr<QMimeData> EventChip::dragData(bool shiftHeld) const {
    auto data = std::make_unique<QMimeData>();
    if (chipLogic::canDrag(instance_, context_.prefs.get(pref::requireShiftForDragDrop), shiftHeld)) {
        data->setText(chipLogic::formatPayload(instance_.eventId, instance_.start));
    }
    return data;
}

void EventChip::setContentOpacity(double opacity) {
    if (opacity != opacity_) {
        opacity_ = opacity;
        update();
    }
}

QSize EventChip::sizeHint() const {
    const double fs = monthLogic::fontScale(context_.prefs.get(pref::fontScale));
    return QSize(60, static_cast<int>(std::lround(15.5 * fs)));
}

bool EventChip::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // Composed when asked for, so the stored note is read only for the chip under the
        // pointer.
        const QString text = tooltipText();
        if (text.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), chipLogic::tooltipMarkup(text),
                               this);
        }
        return true;
    }
    return QWidget::event(e);
}

void EventChip::paintEvent(QPaintEvent*) {
    const auto& prefs = context_.prefs;
    const chipLogic::ChipLook look = this->look();
    const bool showPrivate = prefs.get(pref::showPrivate);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF bounds = rect();
    for (const auto& fill : {look.bar, look.tint}) {
        if (fill) {
            QPainterPath path;
            path.addRoundedRect(bounds, 4, 4);
            painter.fillPath(path, *fill);
        }
    }

    QFont font = timeFont(look);
    const double inset = instance_.isAllDay && !instance_.isHoliday ? 5 : 3;
    double x = inset;
    const double right = bounds.width() - inset;
    const QRectF line(0, 1, bounds.width(), bounds.height() - 2);

    if (look.dot) {
        painter.drawPixmap(QPointF(x, line.center().y() - chipDot::diameter / 2.0),
                           chipDot::pixmap(look.dotColor, devicePixelRatioF()));
        x += chipDot::diameter + 4;
        if (chipLogic::showsStartTime(instance_, day_, prefs.get(pref::showStartTime))) {
            const QString time = timeText(instance_.start, true);
            painter.setFont(font);
            painter.setPen(monthLogic::legibleText(monthLogic::secondaryText(theme_), opacity_, theme_, contrast::text));
            const double w = QFontMetricsF(font).horizontalAdvance(time);
            chipName::draw(painter, QRectF(x, line.top(), std::max(0.0, right - x), line.height()), time);
            x += w + 4;
        }
    }
    font.setStrikeOut(look.strike);
    painter.setFont(font);
    // A holiday's secondary colour stays legible on a dimmed panel; the tinted and coloured
    // names are left as their colours are.
    const QColor nameColor = instance_.isHoliday
                                 ? monthLogic::legibleText(look.nameColor, opacity_, theme_, contrast::text)
                                 : look.nameColor;
    painter.setPen(nameColor);
    drawName(painter, font, QRectF(x, line.top(), std::max(0.0, right - x), line.height()), nameColor,
             showPrivate);
}

void EventChip::drawName(QPainter& painter, const QFont& font, QRectF box, const QColor& color,
                         bool showPrivate) const {
    QString name = chipLogic::title(instance_, showPrivate);
    if (!instance_.emoji.empty()) {
        // The emoji from its image, the name beside it: laid out together, the emoji font's
        // bitmap would be decoded again on every paint.
        const auto& emoji =
            emojiImages::image(QString::fromStdString(instance_.emoji), font, color, devicePixelRatioF());
        if (emoji.advance <= box.width()) {
            const double height = emoji.pixmap.height() / emoji.pixmap.devicePixelRatio();
            painter.drawPixmap(QPointF(box.left(), box.center().y() - height / 2), emoji.pixmap);
            box.setLeft(box.left() + emoji.advance);
            name.prepend(QLatin1Char(' '));
        } else {
            name = chipLogic::displayName(instance_, showPrivate);
        }
    }
    chipName::draw(painter, box, chipName::elided(name, painter.font(), box.width()));
}

void EventChip::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        pressPosition_ = e->position().toPoint();
    }
    e->accept();
}

void EventChip::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_ && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
        pressed_ = false;
        startDrag();
    }
    e->accept();
}

void EventChip::mouseReleaseEvent(QMouseEvent* e) {
    if (pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        pressed_ = false;
        context_.windows.showEditor(instance_); // ignores holidays
    }
    pressed_ = false;
    e->accept();
}

void EventChip::startDrag() {
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(shift).release());
    drag->setPixmap(grab());
    drag->setHotSpot(pressPosition_);
    dragging_ = true;
    // exec() runs a nested event loop; a reload that lands meanwhile retires this chip's cell
    // but keeps it alive while `dragging_` is set.
    QPointer<EventChip> self(this);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (!self) {
        return;
    }
    dragging_ = false;
    emit dragFinished();
}

} // namespace harbinet
