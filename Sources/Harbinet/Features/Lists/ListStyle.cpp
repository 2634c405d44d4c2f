// The look the three list windows share: the secondary and tertiary text colours, the headline and
// caption fonts, and a row's title-over-caption column.
#include "Features/Lists/ListStyle.h"

#include "App/UI/ElidedLabel.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace harbinet::listStyle {

namespace {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor faded(const QPalette& palette, double light, double dark) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(static_cast<float>(isDark(palette) ? dark : light));
    return color;
}

} // namespace

QColor secondaryText(const QPalette& palette) {
    return faded(palette, 0.55, 0.6);
}

QColor tertiaryText(const QPalette& palette) {
    return faded(palette, 0.3, 0.35);
}

QFont headline(const QFont& body) {
    QFont font = body;
    font.setBold(true);
    return font;
}

QFont caption(const QFont& body) {
    QFont font = body;
    if (body.pointSizeF() > 0) {
        font.setPointSizeF(std::max(8.0, body.pointSizeF() - 2.0));
    } else {
        font.setPixelSize(std::max(10, body.pixelSize() - 2));
    }
    return font;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    style(*result, font, color);
    return result;
}

void style(QLabel& label, const QFont& font, const QColor& color) {
    auto* result = &label;
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
}

QWidget* titleAndCaption(const QString& title, const QString& caption, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* titleLabel = new ElidedLabel(title, column);
    style(*titleLabel, headline(parent->font()), parent->palette().color(QPalette::WindowText));
    titleLabel->setObjectName(QStringLiteral("title"));
    auto* captionLabel = new ElidedLabel(caption, column);
    style(*captionLabel, listStyle::caption(parent->font()), secondaryText(parent->palette()));
    captionLabel->setObjectName(QStringLiteral("caption"));
    layout->addWidget(titleLabel);
    layout->addWidget(captionLabel);
    return column;
}

} // namespace harbinet::listStyle
