// The accounts tab's text pieces; see PaneStyle.h.
#include "Features/Accounts/PaneStyle.h"

#include "App/UI/Contrast.h"

#include <QGuiApplication>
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
    // The system's orange, darkened on a light window until it reads at 4.5:1 (on the usual
    // light grey the bright orange reads at 1.9:1).
    return contrast::readableOn(QColor(0xFF, 0x95, 0x00), QGuiApplication::palette().color(QPalette::Window),
                                contrast::text);
}

} // namespace harbinet::paneStyle
