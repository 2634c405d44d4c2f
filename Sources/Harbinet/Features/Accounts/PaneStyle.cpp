// The accounts tab's text pieces; see PaneStyle.h.
#include "Features/Accounts/PaneStyle.h"

#include <QLabel>
#include <QPalette>

namespace harbinet::paneStyle {

QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void makeCaption(QLabel* label) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.6F);
    palette.setColor(QPalette::WindowText, secondary);
    label->setPalette(palette);
}

QLabel* note(const QString& text, QWidget* parent) {
    QLabel* label = plain(text, parent);
    label->setWordWrap(true);
    makeCaption(label);
    return label;
}

QColor warning() {
    return QColor(0xFF, 0x95, 0x00);
}

} // namespace harbinet::paneStyle
