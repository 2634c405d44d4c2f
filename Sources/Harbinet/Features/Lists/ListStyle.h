// The look the three list windows share: the secondary and tertiary text colours, the
// headline and caption fonts, and a row's title-over-caption column.
//
// The list windows are ordinary desktop windows, so their colours come from the window's
// palette: secondary text is the text colour at 55 % (60 % on a dark palette), tertiary at
// 30 % (35 %). Every text here is plain text: subjects and locations come from outside
// sources and must not be read as markup.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

namespace harbinet::listStyle {

QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);
// The body font in bold.
QFont headline(const QFont& body);
// The body font two points smaller (at least 8).
QFont caption(const QFont& body);

// A plain-text label in `color`.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// Gives a label its font and text colour.
void style(QLabel& label, const QFont& font, const QColor& color);
// A column of the title (headline) over the caption (caption, secondary), aligned to the
// leading edge, each cut with an ellipsis when the row is narrow; its labels let mouse events through to the
// row below them.
QWidget* titleAndCaption(const QString& title, const QString& caption, QWidget* parent);

} // namespace harbinet::listStyle
