#include "Features/Lists/ListRows.h"

#include <QFrame>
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
            auto* line = new QFrame(canvas_);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            QPalette p = line->palette();
            QColor c = p.color(QPalette::WindowText);
            c.setAlphaF(0.12F);
            p.setColor(QPalette::WindowText, c);
            line->setPalette(p);
            column_->insertWidget(at++, line);
            separators_.push_back(line);
        }
        row->setParent(canvas_);
        column_->insertWidget(at++, row);
        row->show();
    }
}

} // namespace harbinet
