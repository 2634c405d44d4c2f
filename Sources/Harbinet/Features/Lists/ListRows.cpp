// The scrolling column of list rows; see ListRows.h.
#include "Features/Lists/ListRows.h"

#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace harbinet {

namespace {

// Hides a shown canvas while rows are placed in it, and shows it again after: a widget shown
// in a shown window has the application look for the widget under the pointer among all of the
// window's widgets, so placing hundreds of rows one by one took seconds.
class Unshown {
public:
    explicit Unshown(QWidget& canvas) : canvas_(canvas), shown_(canvas.isVisible()) {
        if (shown_) {
            canvas_.hide();
        }
    }
    ~Unshown() {
        if (shown_) {
            canvas_.show();
        }
    }
    Unshown(const Unshown&) = delete;
    Unshown& operator=(const Unshown&) = delete;

private:
    QWidget& canvas_;
    bool shown_;
};

} // namespace

ListRows::ListRows(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_ = new QWidget(this);
    canvas_->setBackgroundRole(QPalette::Base);
    canvas_->setAutoFillBackground(true);
    column_ = new QVBoxLayout(canvas_);
    column_->setContentsMargins(8, 4, 8, 4);
    column_->setSpacing(0);
    column_->addStretch(1);
    setWidget(canvas_);
}

bool ListRows::removeRowsNotIn(const std::vector<QWidget*>& rows) {
    // Only when `rows` is the shown list with some rows left out, in the same order.
    if (rows.size() >= rows_.size()) {
        return false;
    }
    std::vector<std::size_t> gone;
    std::size_t next = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (next < rows.size() && rows_[i] == rows[next]) {
            ++next;
        } else {
            gone.push_back(i);
        }
    }
    // Many rows gone (Dismiss All): placing the rest again is as cheap.
    if (next != rows.size() || gone.size() > rows.size()) {
        return false;
    }
    // From the end, so the positions before stay valid. In the column a row stands at twice its
    // index, after the separator before it; the first row loses the separator after it.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        const std::size_t index = *it;
        QWidget* row = rows_[index];
        const bool lineAfter = index == 0 && !separators_.empty();
        const std::size_t line = lineAfter ? 0 : index - 1;
        const int at = static_cast<int>(2 * index);
        delete column_->takeAt(lineAfter ? at + 1 : at);
        delete column_->takeAt(lineAfter ? at : at - 1);
        row->hide();
        row->deleteLater();
        if (!separators_.empty()) {
            separators_[line]->hide();
            separators_[line]->deleteLater();
            separators_.erase(separators_.begin() + static_cast<std::ptrdiff_t>(line));
        }
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return true;
}

bool ListRows::appendRowsAfter(const std::vector<QWidget*>& rows) {
    if (rows.size() <= rows_.size() || !std::equal(rows_.begin(), rows_.end(), rows.begin())) {
        return false;
    }
    const Unshown unshown(*canvas_);
    // Before the closing stretch, each after a separator but the first of the list.
    for (std::size_t i = rows_.size(); i < rows.size(); ++i) {
        if (i > 0) {
            QWidget* line = makeSeparator();
            separators_.push_back(line);
            line->setAttribute(Qt::WA_LaidOut, false);
            column_->insertWidget(column_->count() - 1, line);
        }
        QWidget* row = rows[i];
        if (row->parentWidget() != canvas_) {
            row->setParent(canvas_);
        }
        row->setAttribute(Qt::WA_LaidOut, false);
        column_->insertWidget(column_->count() - 1, row);
        row->show();
    }
    rows_ = rows;
    return true;
}

void ListRows::setRows(const std::vector<QWidget*>& rows) {
    // A list that loses a few rows (an alarm answered amid hundreds) takes those out alone, and
    // one that grows at its end (a long list made a part at a time) places the new rows alone:
    // placing every row again costs the layout a search of the column per row.
    if (removeRowsNotIn(rows) || appendRowsAfter(rows)) {
        return;
    }
    const Unshown unshown(*canvas_);
    const std::unordered_set<QWidget*> kept(rows.begin(), rows.end());
    for (QWidget* old : rows_) {
        if (!kept.contains(old)) {
            old->hide();
            old->deleteLater();
        }
    }
    // Empty the column from its end (all but the closing stretch) and fill it again in the new
    // order; the layout items are ours to delete, the widgets stay.
    while (column_->count() > 1) {
        delete column_->takeAt(column_->count() - 2);
    }
    const std::size_t lines = rows.empty() ? 0 : rows.size() - 1;
    while (separators_.size() > lines) {
        QWidget* line = separators_.back();
        separators_.pop_back();
        line->hide();
        line->deleteLater();
    }
    while (separators_.size() < lines) {
        separators_.push_back(makeSeparator());
    }
    rows_ = rows;
    int at = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Taken out of the column above: a widget still marked as laid out makes the layout
        // search its whole column for it, hundreds of rows each.
        if (i > 0) {
            separators_[i - 1]->setAttribute(Qt::WA_LaidOut, false);
            column_->insertWidget(at++, separators_[i - 1]);
        }
        QWidget* row = rows_[i];
        if (row->parentWidget() != canvas_) {
            row->setParent(canvas_);
        }
        row->setAttribute(Qt::WA_LaidOut, false);
        column_->insertWidget(at++, row);
        row->show();
    }
}

QWidget* ListRows::makeSeparator() {
    // A hairline in the text colour, faint over the list's background.
    auto* line = new QWidget(canvas_);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    const QColor base = p.color(QPalette::Base);
    const QColor ink = p.color(QPalette::Text);
    p.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * 0.88F + ink.redF() * 0.12F,
                                                  base.greenF() * 0.88F + ink.greenF() * 0.12F,
                                                  base.blueF() * 0.88F + ink.blueF() * 0.12F));
    line->setPalette(p);
    line->setBackgroundRole(QPalette::Window);
    line->setAutoFillBackground(true);
    line->show();
    return line;
}

} // namespace harbinet
