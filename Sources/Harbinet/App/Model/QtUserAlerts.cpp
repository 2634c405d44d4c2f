// Modal message boxes; see QtUserAlerts.h.
#include "App/Model/QtUserAlerts.h"

#include "App/UI/AlertTexts.h"

#include <QMessageBox>
#include <QPushButton>

namespace harbinet {
namespace {

void prepare(QMessageBox& box, QMessageBox::Icon icon, const std::string& message,
             const std::string& informative) {
    box.setIcon(icon);
    // The texts can hold a server's or a subject's characters: never let Qt read them as markup.
    setAlertTexts(box, QString::fromStdString(message), QString::fromStdString(informative));
}

} // namespace

void QtUserAlerts::show(const std::string& message, const std::string& informative) {
    QMessageBox box;
    prepare(box, QMessageBox::Warning, message, informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void QtUserAlerts::inform(const std::string& message, const std::string& informative) {
    QMessageBox box;
    prepare(box, QMessageBox::Information, message, informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtUserAlerts::ask(const std::string& message, const std::string& informative, const std::string& accept,
                       const std::string& reject) {
    QMessageBox box;
    prepare(box, QMessageBox::Question, message, informative);
    QPushButton* yes = box.addButton(QString::fromStdString(accept), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(reject), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace harbinet
