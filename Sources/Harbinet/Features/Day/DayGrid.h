// The day view's hour grid: one row per slot with its hour label and divider, the day's timed
// events as blocks laid out side by side, and the current-time line. Blocks act as plain
// buttons (a click opens the event); a double click on a row elsewhere asks for a new event at
// the row's time. A printed grid takes no input and has no current-time line.
#pragma once

#include "App/Month/MonthContext.h"
#include "Features/Day/DayLayout.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"

#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

namespace harbinet {

class DayGrid final : public QWidget {
    Q_OBJECT

public:
    // The grid's padding around the rows.
    static constexpr double horizontalPadding = 10;
    static constexpr double verticalPadding = 8;

    struct Block {
        QRectF frame; // in the grid's coordinates
        dayLayout::Entry entry;
        QRectF count; // where the count of its cluster's hidden events stands; empty for none
    };

    DayGrid(MonthContext context, DayKey day, bool printing, int printStartHour, int printHours,
            QWidget* parent = nullptr);

    // The day's timed instances, in the app model's order.
    void setInstances(std::vector<EventInstance> timed);
    // The settings as the preferences hold them now.
    dayLayout::Settings settings() const;
    // The blocks drawn at the current width, in drawing order.
    std::vector<Block> blocks() const;
    // The minute of the row at `y`, or none outside the rows.
    std::optional<int> rowMinuteAt(double y) const;
    // The top of the row of `minute`, or none when no row stands for it.
    std::optional<double> rowTop(int minute) const;
    // The current-time line's dot and line, when shown.
    std::optional<QRectF> nowLineFrame() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void blockClicked(const harbinet::EventInstance& instance);
    void rowDoubleClicked(int minute);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Instant midnight() const;
    double gridWidth() const;
    std::optional<Block> blockAt(QPointF point) const;
    void paintBlock(QPainter& painter, const Block& block) const;

    MonthContext context_;
    DayKey day_;
    bool printing_;
    int printStartHour_;
    int printHours_;
    std::vector<EventInstance> timed_;
    std::optional<std::int64_t> pressed_; // the block under a press, opened on its release
};

} // namespace harbinet
