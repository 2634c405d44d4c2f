// One day of the month grid: the day number (on an accent circle for today), the chips that
// fit, a "+N more" line for the rest, and a background for today, the pointer and a drag over
// it. A chip widget is made only once the chip is to be shown: a busy day has hundreds of
// instances and a cell shows a handful. The cell holds the day's first instances and its counts;
// grown taller than those instances fill, it asks the model for more.
//
// A new revision hands an idle cell its new day, and the cell hands its chips the new
// instances: making widgets is the dearest part of a month step.
//
// A click opens the day window once the double-click interval has passed without a second
// click; a double click asks for a new event on the day instead (with "DoubleClickToAdd"). A
// dropped "hbt-event:" payload moves that occurrence to this day; the text comes from any
// application, so it is parsed strictly and anything else is ignored.
#pragma once

#include "App/Model/DaySummary.h"
#include "App/Month/MonthContext.h"
#include "App/UI/Theme.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace harbinet {

class EventChip;

// Everything the grid hands a cell.
struct DayCellData {
    DayKey day;
    bool inMonth = true;
    bool isToday = false;
    DaySummary summary; // the day's first instances (as many as `maxChips` shows) and counts
    int maxChips = 1;
    Theme theme = Theme::darkTransparent;
    bool printing = false;
    friend bool operator==(const DayCellData&, const DayCellData&) = default;
};

class DayCell final : public QWidget {
    Q_OBJECT

public:
    DayCell(MonthContext context, DayCellData data, QWidget* parent = nullptr);

    // Shows another day; only for a cell that is not busy.
    void setData(DayCellData data);
    const DayCellData& data() const { return data_; }
    DayKey day() const { return data_.day; }
    void setMaxChips(int maxChips);
    // The chips shown now, in order.
    std::vector<EventChip*> visibleChips() const;
    int hiddenCount() const { return hidden_; }
    bool isHovered() const { return hover_; }
    bool isDropTarget() const { return dropTarget_; }
    // A click is waiting out the double-click interval, or a chip's drag runs.
    bool isBusy() const;
    // The opacity the cell draws at now.
    double contentOpacity() const;
    QString accessibilityText() const;
    // The rectangle of the "+N more" line, empty when there is none.
    QRectF overflowRect() const { return overflowRect_; }

signals:
    // The cell stopped being busy.
    void idle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void layoutChips();
    // Makes sure the first `shown` chips hold the day's first instances, reading more of the
    // day when the summary holds fewer; gives how many chips can show.
    int makeChips(int shown);
    double fontScale() const;

    MonthContext context_;
    DayCellData data_;
    std::vector<EventChip*> chips_; // for the first instances, made as they are first shown
    std::size_t filled_ = 0;        // the first `filled_` chips hold this day's instances
    int shown_ = 0;                 // the first `shown_` chips are visible
    int hidden_ = 0;
    QRectF overflowRect_;
    QTimer clickTimer_;
    bool hover_ = false;
    bool dropTarget_ = false;
    bool pressed_ = false;
    bool doubleClicked_ = false;
};

} // namespace harbinet
