// The day window's content, and with `printing` set the printed day page: a header with the
// date (and, on screen, the previous and next day, print and add), the day's all-day events as
// chips with a "+N more" / "Show fewer" link, and the hour grid with the timed events.
//
// The view reads the day's instances from the model and never writes: opening an event, adding
// one (the Add button or a double click on a row) go through the window manager and close the
// day window; the arrows replace it; Esc closes it. Closing only asks the window manager, which
// drops the window and deletes it later, so the view may close its window from its own click
// handler.
#pragma once

#include "App/Month/MonthContext.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace harbinet {

class DayChip;
class DayGrid;

class DayView final : public QWidget {
    Q_OBJECT

public:
    // The key of the day window in the window manager.
    static QString windowKey() { return QStringLiteral("day"); }

    DayView(MonthContext context, DayKey day, bool printing = false, int printStartHour = 0,
            int printHours = 24, QWidget* parent = nullptr);

    DayKey day() const { return day_; }
    bool printing() const { return printing_; }
    DayGrid* grid() const { return grid_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The all-day section (null while the day has no all-day event), its chips and link.
    QWidget* allDaySection() const { return allDay_; }
    std::vector<DayChip*> chips() const;
    QPushButton* allDayLink() const { return link_; }
    QLabel* dateLabel() const { return date_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* printButton() const { return print_; }
    QToolButton* addButton() const { return add_; }

    // The colour of an instance's chip and block: its resolved colour, else the accent colour.
    static QColor color(const EventInstance& instance);

    // Opens the instance (its card or editor) and closes the day window; nothing for a holiday
    // or on paper.
    void open(const EventInstance& instance);
    // A new event at `minute` of the day, in the editor; closes the day window.
    void addAt(int minute);
    // A new event of the day as the model makes it, in the editor; closes the day window.
    void add();
    // Closes the window the window manager keeps under "day", when there is one.
    void closeWindow();

    // Reads the day's instances and the settings again.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    void rebuildAllDay();
    void scrollToStartOfDay();
    int allDayColumns() const;

    MonthContext context_;
    DayKey day_;
    bool printing_;
    int printStartHour_;
    int printHours_;
    std::optional<bool> allDayExpanded_;
    bool scrolled_ = false;
    int builtColumns_ = 0;

    QVBoxLayout* layout_ = nullptr;
    QLabel* date_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* print_ = nullptr;
    QToolButton* add_ = nullptr;
    QPointer<QWidget> allDay_;
    QPointer<QPushButton> link_;
    DayGrid* grid_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

} // namespace harbinet
