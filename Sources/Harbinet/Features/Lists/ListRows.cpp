#include "Features/Lists/ListRows.h"

#include <QVBoxLayout>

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
    for (QWidget* old : rows_) {
        old->hide();
        column_->removeWidget(old);
        old->deleteLater();
    }
    for (QWidget* line : separators_) {
        line->hide();
        column_->removeWidget(line);
        line->deleteLater();
    }
    rows_ = rows;
    separators_.clear();
    int at = 0;
    for (QWidget* row : rows_) {
        if (at > 0) {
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
            column_->insertWidget(at++, line);
            separators_.push_back(line);
        }
        row->setParent(canvas_);
        column_->insertWidget(at++, row);
        row->show();
    }
}

} // namespace harbinet
