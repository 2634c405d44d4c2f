// The scrolling column of list rows; see ListRows.h.
#include "Features/Lists/ListRows.h"

#include <QVBoxLayout>
#include <unordered_set>

namespace harbinet {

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

void ListRows::setRows(const std::vector<QWidget*>& rows) {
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
        if (i > 0) {
            column_->insertWidget(at++, separators_[i - 1]);
        }
        QWidget* row = rows_[i];
        if (row->parentWidget() != canvas_) {
            row->setParent(canvas_);
        }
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
