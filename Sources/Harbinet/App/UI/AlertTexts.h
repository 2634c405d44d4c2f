// The texts of a message box as plain text. Alerts carry outside text (a server's message, a
// file's name, another program's error), and a QLabel given such text in its default format
// reads anything that looks like markup: a link becomes live, an image tag loads a file. Qt 6.4's
// QMessageBox::setTextFormat reaches the main text only, and the informative label keeps the
// automatic format whether it is set before or after, so every label of the box is set here.
// GUI thread; no errors.
#pragma once

#include <QString>

class QMessageBox;

namespace harbinet {

// Sets the box's main and informative texts, both shown exactly as given.
void setAlertTexts(QMessageBox& box, const QString& text, const QString& informative);

} // namespace harbinet
