// Plain texts of a message box; see AlertTexts.h.
#include "App/UI/AlertTexts.h"

#include <QLabel>
#include <QMessageBox>

namespace harbinet {

void setAlertTexts(QMessageBox& box, const QString& text, const QString& informative) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informative);
    // After setInformativeText, which makes its label; the icon's label shows no text either way.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
}

} // namespace harbinet
