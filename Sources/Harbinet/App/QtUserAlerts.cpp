// Modal message boxes; see QtUserAlerts.h.
#include "App/QtUserAlerts.h"

#include <QMessageBox>

namespace harbinet {

void QtUserAlerts::show(const std::string& message, const std::string& informative) {
    QMessageBox box;
    // The texts can hold a server's or a subject's characters: never let Qt read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace harbinet
