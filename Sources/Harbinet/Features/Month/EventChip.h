// One event or holiday in a day cell: a dot, the start time and the name for a timed event, a
// coloured bar for an all-day event, an italic grey name for a holiday. A click opens the
// event; a drag carries the payload "hbt-event:<id>|<seconds>" to another day cell.
//
// The chip only paints and forwards; what it shows is chipLogic's. While a drag runs, the chip
// reports itself busy so that a grid rebuilt meanwhile keeps it alive until the drag is over.
// An idle chip is handed the next instance its cell shows instead of being made anew.
#pragma once

#include "App/Month/MonthContext.h"
#include "App/UI/Theme.h"
#include "Features/Month/ChipLogic.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"

#include <QFont>
#include <QPoint>
#include <QWidget>
#include <memory>

class QMimeData;
class QPainter;

namespace harbinet {

class EventChip final : public QWidget {
    Q_OBJECT

public:
    EventChip(MonthContext context, EventInstance instance, DayKey day, Theme theme,
              QWidget* parent = nullptr);

    // Shows another instance; only for a chip that is not dragging.
    void setInstance(EventInstance instance, DayKey day, Theme theme);

    const EventInstance& instance() const { return instance_; }
    DayKey day() const { return day_; }
    // The plain tooltip text; empty while "HoverDetails" is off.
    QString tooltipText() const;
    // What a drag starting now carries: the payload, or nothing (an empty item no cell takes).
    std::unique_ptr<QMimeData> dragData(bool shiftHeld) const;
    bool isDragging() const { return dragging_; }
    // The opacity of the cell the chip sits in.
    void setContentOpacity(double opacity);

    QSize sizeHint() const override;

signals:
    // A drag that this chip started is over.
    void dragFinished();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();
    chipLogic::ChipLook look() const;
    // The font of the start time; the name's is the same, struck out when the look says so.
    QFont timeFont(const chipLogic::ChipLook& look) const;
    // Starts drawing the emoji's image ahead of the first paint (see emojiImages::prefetch).
    void prefetchEmoji();
    // The emoji and the name in `font`, cut to the box's width.
    void drawName(QPainter& painter, const QFont& font, QRectF box, const QColor& color, bool showPrivate) const;
    void updateAccessibleName();
    QString timeText(Instant t, bool shortForm) const;

    MonthContext context_;
    EventInstance instance_;
    DayKey day_;
    Theme theme_;
    QPoint pressPosition_;
    bool pressed_ = false;
    bool dragging_ = false;
    double opacity_ = 1.0;
};

} // namespace harbinet
