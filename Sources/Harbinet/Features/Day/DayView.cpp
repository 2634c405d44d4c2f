// The day window's content, and with `printing` set the printed day page.
#include "Features/Day/DayView.h"

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/MonthIcons.h"
#include "App/UI/OpaqueColor.h"
#include "App/UI/PaperPalette.h"
#include "Features/Day/DayChip.h"
#include "Features/Day/DayGrid.h"
#include "Features/Day/DayLogic.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace harbinet {

namespace {

// Stacks a header, an optional section of all-day chips, a divider and the hour grid in one
// column. The constructor builds the fixed parts once and then calls refresh(), which model and
// preference changes also trigger. Each refresh splits the model's list for the day in two: the
// all-day instances get a newly built section, the timed ones go to the existing grid. Clicks lead
// to the window manager, first to open the editor and then to close this window. A printed page
// has the same parts without buttons, scroll area or grid connections.
constexpr int chipMinimumWidth = 150;
constexpr int chipSpacing = 4;
constexpr int allDayPadding = 14;

} // namespace

DayView::DayView(MonthContext context, DayKey day, bool printing, int printStartHour, int printHours,
                 QWidget* parent)
    : QWidget(parent), context_(context), day_(day), printing_(printing), printStartHour_(printStartHour),
      printHours_(printHours) {
    // The paper palette has to be in place before buildHeader() and the divider, because both read
    // palette() while they are being built and do not look at it again.
    if (printing_) {
        setPalette(paperPalette());
        setAutoFillBackground(true);
    }
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(buildHeader());

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerPalette = divider->palette();
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.18);
    dividerPalette.setColor(QPalette::WindowText, line);
    divider->setPalette(dividerPalette);
    layout_->addWidget(divider);

    // The grid is made without a parent; the branches below give it one, either this view or the
    // scroll area through setWidget().
    grid_ = new DayGrid(context_, day_, printing_, printStartHour_, printHours_);
    if (printing_) {
        // On paper the grid stands alone and covers only the printed hours.
        grid_->setParent(this);
        layout_->addWidget(grid_);
        // Maximum keeps the page from growing taller than its size hint, so spare height is not
        // spread over the rows.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    } else {
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        // The grid follows the width of the viewport, which is why no horizontal scroll bar is
        // needed.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidget(grid_);
        layout_->addWidget(scroll_, 1);
        connect(grid_, &DayGrid::blockClicked, this, &DayView::open);
        connect(grid_, &DayGrid::rowDoubleClicked, this, &DayView::addAt);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, &DayView::closeWindow);
    }

    connect(&context_.model, &MonthModel::revisionChanged, this, &DayView::refresh);
    connect(&context_.model, &MonthModel::changed, this, &DayView::refresh);
    // updateGeometry() makes the layout ask the grid for its size again, since a changed setting
    // may alter it; new instances alone do not need that.
    connect(&context_.prefs, &Preferences::changed, this, [this] {
        grid_->updateGeometry();
        refresh();
    });
    // Comes last because it needs layout_ and grid_. The view may not have its final width yet;
    // resizeEvent() corrects the number of chip columns later.
    refresh();
}

// On paper the header ends after the date, so the five button pointers stay null there. The date
// is written once: moving to another day goes through showDay() and never changes day_.
QWidget* DayView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, printing_ ? 14 : 30, 14, 8);
    row->setSpacing(6);
    const QColor ink = palette().color(QPalette::WindowText);
    const auto iconButton = [&](const QString& symbol) {
        auto* button = new QToolButton(header);
        button->setAutoRaise(true);
        button->setIcon(QIcon(monthIcons::pixmap(symbol, ink, 16, devicePixelRatioF())));
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };

    date_ = new QLabel(QLocale().toString(QDate(day_.year(), day_.month(), day_.day()), QLocale::LongFormat),
                       header);
    date_->setTextFormat(Qt::PlainText);
    QFont headline = date_->font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    date_->setFont(headline);

    if (printing_) {
        row->addWidget(date_);
        row->addStretch(1);
        return header;
    }
    previous_ = iconButton(QStringLiteral("chevron.left"));
    connect(previous_, &QToolButton::clicked, this, [this] { context_.windows.showDay(day_.adding(-1)); });
    next_ = iconButton(QStringLiteral("chevron.right"));
    connect(next_, &QToolButton::clicked, this, [this] { context_.windows.showDay(day_.adding(1)); });
    print_ = iconButton(QStringLiteral("printer"));
    print_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    print_->setToolTip(QStringLiteral("Print this day"));
    connect(print_, &QToolButton::clicked, this, [this] { context_.windows.printDay(day_); });
    add_ = iconButton(QStringLiteral("plus"));
    add_->setText(QStringLiteral("Add"));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Must follow setText(): setting a button's text replaces its shortcut with the text's
    // mnemonic, and "Add" has none, so the other order would lose Ctrl+N.
    add_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(add_, &QToolButton::clicked, this, &DayView::add);

    row->addWidget(previous_);
    row->addWidget(date_);
    row->addWidget(next_);
    row->addStretch(1);
    row->addWidget(print_);
    row->addWidget(add_);
    return header;
}

// Tests whether a colour is present, not its value, so a stored colour of 0 does not fall back to
// the accent.
QColor DayView::color(const EventInstance& instance) {
    if (!instance.colorInt) {
        return monthLogic::accent();
    }
    return opaqueColor(*instance.colorInt);
}

// Looks only in the current section. A replaced section may still exist until the event loop
// deletes it, but its chips are not returned.
std::vector<DayChip*> DayView::chips() const {
    std::vector<DayChip*> result;
    if (allDay_) {
        for (DayChip* chip : allDay_->findChildren<DayChip*>(QString(), Qt::FindDirectChildrenOnly)) {
            result.push_back(chip);
        }
    }
    return result;
}

// The day's start is computed in the model's calendar, so an event that ended exactly at that
// local midnight does not show up in the grid.
void DayView::refresh() {
    rebuildAllDay();
    grid_->setInstances(
        dayLogic::timedList(context_.model.instances(day_), day_.startIn(context_.model.calendar())));
}

int DayView::allDayColumns() const {
    if (context_.prefs.get(pref::stackAlldayVertically)) {
        return 1;
    }
    const int available = width() - 2 * allDayPadding;
    // n chips have n - 1 gaps, so one gap is added to the width before dividing. At a width of
    // 490, 462 is available and 466 / 154 gives 3 columns. The minimum of 1 also protects the
    // divisions by the column count in rebuildAllDay().
    return std::max(1, (available + chipSpacing) / (chipMinimumWidth + chipSpacing));
}

// Replaces the whole section instead of updating it. The user's choice lives in allDayExpanded_
// and so survives; without all-day events allDay_ stays null.
void DayView::rebuildAllDay() {
    // The old section may hold the link whose click got us here: hide it now, delete it later.
    if (allDay_) {
        allDay_->hide();
        layout_->removeWidget(allDay_);
        allDay_->deleteLater();
        allDay_ = nullptr;
        link_ = nullptr;
    }
    const auto list = dayLogic::allDayList(context_.model.instances(day_));
    if (list.empty()) {
        return;
    }
    const bool expanded =
        dayLogic::allDayExpanded(printing_, allDayExpanded_, context_.prefs.get(pref::showMoreByDefault));
    const auto section = dayLogic::allDaySection(static_cast<int>(list.size()),
                                                 context_.prefs.get(pref::alldayRows), expanded, printing_);
    const bool showPrivate = context_.prefs.get(pref::showPrivate);
    const int format = context_.prefs.get(pref::calendarFormatDayView);

    auto* widget = new QWidget(this);
    auto* grid = new QGridLayout(widget);
    grid->setContentsMargins(allDayPadding, 0, allDayPadding, 8);
    grid->setHorizontalSpacing(chipSpacing);
    grid->setVerticalSpacing(3);
    const int columns = allDayColumns();
    // Remembered so that resizeEvent() can tell whether a new width changes the arrangement.
    builtColumns_ = columns;
    for (int i = 0; i < section.shown; ++i) {
        const EventInstance& instance = list[static_cast<std::size_t>(i)];
        auto* chip = new DayChip(instance, dayLogic::label(instance, showPrivate, format), widget);
        // The lambda keeps its own copy of the instance, because the list it comes from is gone
        // when this method returns.
        connect(chip, &DayChip::clicked, this, [this, instance] { open(instance); });
        // Fills row by row: with 3 columns, chip 4 lands in row 1, column 1.
        grid->addWidget(chip, i / columns, i % columns);
    }
    // Rounds up to the first free row: 7 chips in 3 columns fill rows 0 to 2 and the link goes to
    // row 3. With no chips shown it is row 0.
    const int linkRow = (section.shown + columns - 1) / columns;
    if (section.link != dayLogic::AllDayLink::none) {
        const bool more = section.link == dayLogic::AllDayLink::more;
        auto* link = new QPushButton(
            more ? QStringLiteral("+%1 more").arg(section.hidden) : QStringLiteral("Show fewer"), widget);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFocusPolicy(Qt::NoFocus);
        QPalette linkPalette = link->palette();
        linkPalette.setColor(QPalette::ButtonText, monthLogic::accent());
        link->setPalette(linkPalette);
        link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        // "+N more" stores true and "Show fewer" stores false; from then on this choice outranks
        // the preference for as long as the view lives.
        connect(link, &QPushButton::clicked, this, [this, more] {
            allDayExpanded_ = more;
            rebuildAllDay();
        });
        grid->addWidget(link, linkRow, 0, 1, columns, Qt::AlignLeft);
        link_ = link;
    }
    // Equal stretch gives every column the same share, even one without a chip, so two chips in
    // three columns do not widen to fill the row.
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c, 1);
    }
    allDay_ = widget;
    // Index 1 is the place between the header and the divider, free again because the old section
    // was taken out of the layout.
    layout_->insertWidget(1, widget);
}

// Rebuilds only when the column count changes, for instance from 2 to 3 as the width goes from 485
// to 486, not on every step of a drag.
void DayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (allDay_ && allDayColumns() != builtColumns_) {
        rebuildAllDay();
    }
}

void DayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Scrolls on the first showing only, so hiding and showing the window again keeps the user's
    // position. A printed page has no scroll area.
    if (!scrolled_ && scroll_) {
        scrolled_ = true;
        // After the scroll area has laid out its content, so the range is known.
        QTimer::singleShot(0, this, &DayView::scrollToStartOfDay);
    }
}

void DayView::scrollToStartOfDay() {
    const int minute = dayLogic::scrollMinute(context_.prefs.get(pref::startOfDay));
    // When the grid has no top for that row, the position stays as it is. The scroll bar itself
    // limits values beyond its range.
    if (const auto top = grid_->rowTop(minute)) {
        // The row's hour label stands a little above its line: keep it in view.
        scroll_->verticalScrollBar()->setValue(
            static_cast<int>(std::lround(*top - DayGrid::verticalPadding)));
    }
}

// The paper check matters here because chips are connected on a printed page too, unlike the
// grid's blocks.
void DayView::open(const EventInstance& instance) {
    if (instance.isHoliday || printing_) {
        return;
    }
    context_.windows.showEditor(instance, day_);
    closeWindow();
}

void DayView::addAt(int minute) {
    if (printing_) {
        return;
    }
    // A row at minute 540 with a default duration of 30 gives an event from 540 to 570 minutes
    // after the day's start.
    const CalendarEvent event =
        dayLogic::addAt(context_.model.newEvent(day_), day_.startIn(context_.model.calendar()), minute,
                        context_.prefs.get(pref::defaultDuration));
    // A new event has no occurrence start, hence nullopt; day_ tells the editor which day to go
    // back to.
    context_.windows.showEditor(event, std::nullopt, day_);
    closeWindow();
}

void DayView::add() {
    if (printing_) {
        return;
    }
    context_.windows.showEditor(context_.model.newEvent(day_), std::nullopt, day_);
    closeWindow();
}

// Looks the window up by its key instead of through the widget's parents, so a view shown outside
// the window manager does not close its own host.
void DayView::closeWindow() {
    if (QWidget* window = context_.windows.window(windowKey())) {
        window->close();
    }
}

} // namespace harbinet
