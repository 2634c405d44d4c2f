// The texts of a message box as plain text. Alerts carry outside text (a server's message, a
// file's name, another program's error), and a QLabel given such text in its default format
// reads anything that looks like markup: a link becomes live, an image tag loads a file. Qt 6.4
// hands the box's text format to the informative label only when setTextFormat runs after that
// label exists, so setting the format first, as one would, leaves the informative text read as
// markup. GUI thread; no errors.
#pragma once

#include <QString>

class QMessageBox;

namespace harbinet {

// Sets the box's main and informative texts, both shown exactly as given.
void setAlertTexts(QMessageBox& box, const QString& text, const QString& informative);

} // namespace harbinet
