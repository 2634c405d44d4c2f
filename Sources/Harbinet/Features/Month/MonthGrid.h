// The shown month as six weeks of seven days: the weekday header, an optional column of ISO
// week numbers, 42 day cells and the lines between them.
//
// Every new revision of the model refills the cells in place; on the same days only the cells
// whose content changed, so a save repaints the days it changed and no others. A cell that is
// busy (a click waiting out the double-click interval, a chip being dragged) is replaced
// instead: it is hidden and kept until it is idle, then deleted later, so no widget is deleted
// while it handles an event or a drag, and a click waiting in it still opens the day it was
// made for.
#pragma once

#include "App/Month/MonthContext.h"
#include "App/UI/Theme.h"
#include "Util/DayKey.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace harbinet {

class DayCell;
struct DayCellData;
class GridLines;

class MonthGrid final : public QWidget {
    Q_OBJECT

public:
    MonthGrid(MonthContext context, bool printing, QWidget* parent = nullptr);
    ~MonthGrid() override;

    // The 42 cells of the current revision, in grid order.
    std::vector<DayCell*> cells() const;
    DayCell* cell(DayKey day) const;
    // Locked: the grid takes no mouse input and no drops.
    void setLocked(bool locked);
    bool isLocked() const { return locked_; }
    // The revision the cells were built for.
    std::int64_t builtRevision() const { return builtRevision_; }
    // The content opacity of the header and cells now.
    double contentOpacity() const;

    // Fills the cells anew from the model.
    void rebuild();
    // A new revision: `rebuild` for other days, else fills again only the cells whose content
    // changed.
    void refill();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCells();
    // The chips a cell shows at the grid's size now.
    int chipsPerCell() const;
    // Fills the cells from the model, all of them or only those whose content changed; true when
    // a cell was made anew (to be laid out).
    bool fillCells(bool keepUnchanged);
    // Shows `data` in the cell at grid position `index`: in the one there if it is idle, else
    // in a new one (true).
    bool fillCell(std::size_t index, DayCellData data);
    void retire(DayCell* cell);
    void refreshLines();
    double headerHeight() const;
    double weekColumn() const;
    Theme theme() const;

    MonthContext context_;
    bool printing_;
    bool locked_ = false;
    std::int64_t builtRevision_ = -1;
    std::vector<DayKey> days_;
    std::vector<QPointer<DayCell>> cells_;
    std::vector<QPointer<DayCell>> retired_; // busy cells of older revisions, hidden
    GridLines* lines_ = nullptr;
};

} // namespace harbinet
