// The desktop panel's content: the month toolbar across the top and, below it, the month grid,
// optionally with a 170-point column of the months before and after the shown month on its
// left. It colours its text from the panel's theme, locks the grid against all mouse input
// while "Locked" is on (the toolbar stays usable, so the user can unlock), and fades the side
// months with the panel while the panel is not the active window.
#pragma once

#include "App/Month/MonthContext.h"

#include <QWidget>

namespace harbinet {

class MiniMonth;
class MonthGrid;
class MonthToolbar;

class MonthWindowView final : public QWidget {
    Q_OBJECT

public:
    explicit MonthWindowView(MonthContext context, QWidget* parent = nullptr);

    MonthToolbar* toolbar() const { return toolbar_; }
    MonthGrid* grid() const { return grid_; }
    QWidget* sideColumn() const { return side_; }
    MiniMonth* previousMonth() const { return previous_; }
    MiniMonth* nextMonth() const { return next_; }
    // The side months' opacity now: 1 while the panel is key, else the inactive opacity with
    // no lower bound.
    double sideMonthOpacity() const;

private:
    void refresh();

    MonthContext context_;
    MonthToolbar* toolbar_ = nullptr;
    MonthGrid* grid_ = nullptr;
    QWidget* side_ = nullptr;
    MiniMonth* previous_ = nullptr;
    MiniMonth* next_ = nullptr;
};

} // namespace harbinet
