// The shown month as six weeks of seven days: the weekday header, an optional column of ISO week
// numbers, 42 day cells and the lines between them.
#include "Features/Month/MonthGrid.h"

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Features/Month/DayCell.h"
#include "Features/Month/GridLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace harbinet {

namespace {

// Settings that change what the cells and chips are built from; any other setting only
// repaints.
bool changesCells(const QString& changed) {
    // The week-number switch belongs here although it changes no cell's data: the column takes its
    // width from the seven day columns, so each cell needs a new geometry, which only the rebuild
    // path gives.
    return changed == pref::weekNumbers || changed == pref::maxEventsPerCell || changed == pref::fontScale ||
           changed == pref::theme || changed == pref::firstWeekday || changed == pref::showPrivate ||
           changed == pref::use24Hour || changed == pref::timeZoneShift;
}

// In pixels. weekColumn() returns this or 0, and paintEvent() takes 0 to mean that the column is
// off.
constexpr double weekColumnWidth = 26;

} // namespace

MonthGrid::MonthGrid(MonthContext context, bool printing, QWidget* parent)
    : QWidget(parent), context_(context), printing_(printing) {
    // Made before the first rebuild(), which styles and places it through refreshLines() and
    // layoutCells().
    lines_ = new GridLines(this);
    connect(&context_.model, &MonthModel::revisionChanged, this, &MonthGrid::refill);
    // This signal can come without different days, for instance when only the opacity is affected.
    // Comparing the model's days with those last filled tells a change of month, which needs new
    // cells, from a change that a repaint covers.
    connect(&context_.model, &MonthModel::changed, this, [this] {
        if (context_.model.gridDays() != days_) {
            rebuild();
        } else {
            refreshLines();
            update();
        }
    });
    connect(&context_.prefs, &Preferences::changed, this, [this](const QString& changed) {
        if (changesCells(changed)) {
            rebuild();
        } else {
            refreshLines();
            update();
        }
    });
    // The first fill comes last, once lines_ exists. It also replaces the starting -1 in
    // builtRevision_ with the model's revision.
    rebuild();
}

MonthGrid::~MonthGrid() = default;

// An entry is null if its widget has been destroyed, because the slots are QPointers.
std::vector<DayCell*> MonthGrid::cells() const {
    std::vector<DayCell*> result;
    for (const auto& c : cells_) {
        result.push_back(c.data());
    }
    return result;
}

// Null when the day is not among those shown. Retired cells are not searched, so a hidden busy
// cell for the same day is not returned in place of its successor.
DayCell* MonthGrid::cell(DayKey day) const {
    for (const auto& c : cells_) {
        if (c && c->day() == day) {
            return c.data();
        }
    }
    return nullptr;
}

void MonthGrid::setLocked(bool locked) {
    locked_ = locked;
    // Hit testing skips a widget marked transparent together with all its children, so no
    // click, hover or drop reaches a cell or chip.
    setAttribute(Qt::WA_TransparentForMouseEvents, locked);
    // Cells made while the grid is locked take the same state from locked_ in fillCell(), so the
    // lock outlasts a rebuild.
    for (const auto& c : cells_) {
        if (c) {
            c->setAcceptDrops(!locked);
        }
    }
}

Theme MonthGrid::theme() const {
    return monthLogic::gridTheme(printing_, context_.prefs.get(pref::theme));
}

double MonthGrid::contentOpacity() const {
    return monthLogic::contentOpacity(printing_, context_.model.panelIsKey(),
                                      context_.prefs.get(pref::inactiveOpacity), context_.prefs.theme());
}

// Measures the pixel size that paintEvent() gives the weekday labels, then adds a gap of 4 pixels
// above the cells. At a scale of 1.2 the font is lround(13.2) = 13 pixels; if its height is 15.3,
// the header is 16 + 4 = 20. The size is kept at 1 or more because QFont does not accept a pixel
// size of zero or less.
double MonthGrid::headerHeight() const {
    const double fs = monthLogic::fontScale(context_.prefs.get(pref::fontScale));
    QFont font = this->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * fs))));
    return std::ceil(QFontMetricsF(font).height()) + 4;
}

double MonthGrid::weekColumn() const {
    return context_.prefs.get(pref::weekNumbers) ? weekColumnWidth : 0;
}

// The order matters: filling may put new widgets without a geometry into cells_, so the layout has
// to follow it. The layout also raises the lines above those new widgets.
void MonthGrid::rebuild() {
    fillCells(false);
    layoutCells();
    refreshLines();
    update();
}

void MonthGrid::refill() {
    if (context_.model.gridDays() != days_) {
        rebuild();
        return;
    }
    // The same days: only the cells whose content changed are filled again and repainted (the
    // header and the lines do not change with the rows).
    if (fillCells(true)) {
        layoutCells();
    }
}

// The days, the revision and the values common to the cells are read once up front, so that a
// whole pass agrees on today, the theme and the number of chips.
bool MonthGrid::fillCells(bool keepUnchanged) {
    const MonthModel& model = context_.model;
    const Calendar calendar = model.calendar();
    days_ = model.gridDays();
    builtRevision_ = model.revision();
    const int shownMonth = monthLogic::monthNumber(model.month(), calendar);
    const DayKey today = DayKey::from(model.now(), calendar);
    const Theme cellTheme = theme();
    const int chips = chipsPerCell();
    // Surplus cells are retired before the resize. Dropping a QPointer deletes nothing, so a cell
    // left out here would stay visible as a child of the grid.
    for (std::size_t i = days_.size(); i < cells_.size(); ++i) {
        if (cells_[i]) {
            retire(cells_[i].data());
        }
    }
    cells_.resize(days_.size());
    bool made = false;
    for (std::size_t i = 0; i < days_.size(); ++i) {
        const DayKey day = days_[i];
        DayCellData data;
        data.day = day;
        data.inMonth = monthLogic::inMonth(day, shownMonth);
        data.isToday = day == today;
        data.summary = model.daySummary(day, chips);
        data.maxChips = chips;
        data.theme = cellTheme;
        data.printing = printing_;
        const QPointer<DayCell>& slot = cells_[i];
        // A busy cell is not skipped even when its data is equal; it goes on to fillCell(), which
        // swaps it for a fresh one.
        if (keepUnchanged && slot && !slot->isBusy() && slot->data() == data) {
            continue;
        }
        // The call stands left of the "or" on purpose: with made first, short-circuiting would
        // leave every cell after the first new one unfilled.
        made = fillCell(i, std::move(data)) || made;
    }
    return made;
}

bool MonthGrid::fillCell(std::size_t index, DayCellData data) {
    QPointer<DayCell>& slot = cells_[index];
    if (slot && !slot->isBusy()) {
        slot->setData(std::move(data));
        return false;
    }
    if (slot) {
        retire(slot.data());
    }
    auto* cell = new DayCell(context_, std::move(data), this);
    cell->setAcceptDrops(!locked_);
    // A child made after its parent is already on screen stays hidden until it is shown
    // explicitly.
    cell->show();
    slot = cell;
    return true;
}

void MonthGrid::retire(DayCell* cell) {
    cell->hide();
    cell->setAcceptDrops(false);
    if (!cell->isBusy()) {
        cell->deleteLater();
        return;
    }
    retired_.emplace_back(cell);
    // The cell is also the connection's context, so the connection ends with it. The cleanup drops
    // entries whose widget is already gone as well, and deleteLater() lets the signal's emission
    // finish first.
    connect(cell, &DayCell::idle, cell, [this, cell] {
        std::erase_if(retired_, [cell](const QPointer<DayCell>& p) { return !p || p.data() == cell; });
        cell->deleteLater();
    });
}

void MonthGrid::refreshLines() {
    // The lines are a widget of their own, so the opacity set on the painter in paintEvent() does
    // not reach them and has to be passed on here.
    const auto style = monthLogic::gridLineStyle(theme());
    lines_->setStyle(7, 6, weekColumn(), style.color, style.width,
                     monthLogic::gridLineOpacity(contentOpacity()));
}

// Uses the same row height as layoutCells(): a grid 620 pixels high with a header of 20 has rows
// of 600 / 6 = 100. A grid lower than its header counts as having rows of height 0, not a negative
// one.
int MonthGrid::chipsPerCell() const {
    const double rowHeight = std::max(0.0, height() - headerHeight()) / 6;
    return monthLogic::maxChips(context_.prefs.get(pref::maxEventsPerCell), rowHeight,
                                context_.prefs.get(pref::fontScale));
}

void MonthGrid::layoutCells() {
    const double top = headerHeight();
    const double leading = weekColumn();
    const double bodyHeight = std::max(0.0, height() - top);
    const double rowHeight = bodyHeight / 6;
    const double columnWidth = std::max(0.0, (width() - leading) / 7);
    const int chips = chipsPerCell();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        DayCell* c = cells_[i].data();
        if (!c) {
            continue;
        }
        const int row = static_cast<int>(i) / 7;
        const int column = static_cast<int>(i) % 7;
        // Both edges are rounded, not the width, so that neighbours share an edge without gaps or
        // overlaps. With 705 pixels for seven columns, each is about 100.71 wide: the edges fall
        // on 0, 101, 201 and 302, and the first cells are 101, 100 and 101 wide.
        const int x0 = static_cast<int>(std::lround(leading + column * columnWidth));
        const int x1 = static_cast<int>(std::lround(leading + (column + 1) * columnWidth));
        const int y0 = static_cast<int>(std::lround(top + row * rowHeight));
        const int y1 = static_cast<int>(std::lround(top + (row + 1) * rowHeight));
        c->setGeometry(x0, y0, x1 - x0, y1 - y0);
        // The row height decides how many chips fit, so a plain resize passes the new limit on
        // here without refilling the cells.
        c->setMaxChips(chips);
    }
    lines_->setGeometry(0, static_cast<int>(std::lround(top)), width(),
                        static_cast<int>(std::lround(bodyHeight)));
    // Cells made after the lines would otherwise be stacked above them and cover them.
    lines_->raise();
}

void MonthGrid::resizeEvent(QResizeEvent*) {
    layoutCells();
}

void MonthGrid::paintEvent(QPaintEvent*) {
    const auto& prefs = context_.prefs;
    const double fs = monthLogic::fontScale(prefs.get(pref::fontScale));
    const Theme t = theme();
    const double leading = weekColumn();
    const double top = headerHeight();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(contentOpacity());
    painter.setPen(monthLogic::secondaryText(t));

    QFont header = font();
    header.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * fs))));
    header.setWeight(QFont::DemiBold);
    QFont weekFont = font();
    weekFont.setPixelSize(std::max(1, static_cast<int>(std::lround(10 * fs))));
    weekFont.setWeight(QFont::DemiBold);
    // Leaves out the 4 pixel gap that headerHeight() adds, so the labels are centred in the text's
    // own height.
    const QRectF headerRow(0, 0, width(), top - 4);
    if (leading > 0) {
        painter.setFont(weekFont);
        painter.drawText(QRectF(0, 0, leading, headerRow.height()), Qt::AlignCenter, QStringLiteral("Wk"));
    }
    painter.setFont(header);
    const QStringList labels = monthLogic::headerLabels(
        monthLogic::firstWeekday(prefs.get(pref::firstWeekday), QLocale()), QLocale());
    const double columnWidth = std::max(0.0, (width() - leading) / 7);
    for (int i = 0; i < labels.size(); ++i) {
        painter.drawText(QRectF(leading + i * columnWidth, 0, columnWidth, headerRow.height()),
                         Qt::AlignCenter, labels[i]);
    }

    // The loop reads days_ at 0, 7 and so on up to 35, the first day of each row, so it runs only
    // for a full grid of six weeks.
    if (leading > 0 && days_.size() == 42) {
        weekFont.setWeight(QFont::Medium);
        painter.setFont(weekFont);
        const Calendar calendar = context_.model.calendar();
        const double rowHeight = std::max(0.0, height() - top) / 6;
        for (int r = 0; r < 6; ++r) {
            painter.drawText(
                QRectF(0, top + r * rowHeight, leading, rowHeight), Qt::AlignCenter,
                QString::number(monthLogic::isoWeek(days_[static_cast<std::size_t>(7 * r)], calendar)));
        }
    }
}

} // namespace harbinet
