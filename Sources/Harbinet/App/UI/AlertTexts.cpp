// Plain texts of a message box; see AlertTexts.h.
#include "App/UI/AlertTexts.h"

#include <QMessageBox>

namespace harbinet {

void setAlertTexts(QMessageBox& box, const QString& text, const QString& informative) {
    box.setText(text);
    box.setInformativeText(informative);
    // After both labels exist, so it reaches both.
    box.setTextFormat(Qt::PlainText);
}

} // namespace harbinet
