// The settings' desktop operations over Qt. See QtSettingsDesktop.h.
#include "Features/Settings/QtSettingsDesktop.h"

#include "App/UI/AlertTexts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace harbinet {

void QtSettingsDesktop::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void QtSettingsDesktop::revealFile(const QString& path) {
    // The freedesktop file-manager interface selects the file; without one, open its folder.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
}

std::optional<QString> QtSettingsDesktop::chooseSaveFile(const QString& proposedName) {
    // The Documents folder, or the home folder where there is none yet (a new account): a
    // folder that does not exist opens the dialog in the process's working folder instead.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    const QString chosen =
        QFileDialog::getSaveFileName(parent_, QString(), QDir(folder).filePath(proposedName));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

QString QtSettingsDesktop::findProgram(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

bool QtSettingsDesktop::startProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

void QtSettingsDesktop::alert(const QString& message, const QString& informative) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Harbinet"), message, QMessageBox::Ok, parent_);
    // Error texts come from the file system and other programs: plain text, never markup.
    setAlertTexts(box, message, informative);
    box.exec();
}

void QtSettingsDesktop::inform(const QString& message, const QString& informative) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Harbinet"), message, QMessageBox::Ok, parent_);
    setAlertTexts(box, message, informative);
    box.exec();
}

bool QtSettingsDesktop::confirm(const QString& title, const QString& message, const QString& action) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Harbinet"), title, QMessageBox::NoButton, parent_);
    setAlertTexts(box, title, message);
    QPushButton* accept = box.addButton(action, QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == accept;
}

} // namespace harbinet
