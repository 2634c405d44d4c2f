// The small pieces of text the accounts tab repeats: plain labels (texts from services and
// accounts are never read as markup), notes in caption size and the secondary colour, and the
// orange of a warning.
#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace harbinet::paneStyle {

// A label that shows `text` as plain text.
QLabel* plain(const QString& text, QWidget* parent);
// A wrapped note in caption size and the secondary colour, as plain text.
QLabel* note(const QString& text, QWidget* parent);
// Makes a label caption-sized and secondary.
void makeCaption(QLabel* label);
// The colour of warnings: the error mark of a list row and the pane's error label.
QColor warning();

} // namespace harbinet::paneStyle
