// The settings' desktop operations over Qt: QDesktopServices for links and folders, the file
// manager's D-Bus interface for showing a file (else its folder is opened), QFileDialog,
// QProcess::startDetached with an argument list, QMessageBox with plain texts.
#pragma once

#include "Features/Settings/SettingsDesktop.h"

#include <QPointer>
#include <QWidget>

namespace harbinet {

class QtSettingsDesktop final : public SettingsDesktop {
public:
    // Dialogs are modal to `parent`'s window while it exists.
    explicit QtSettingsDesktop(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void openUrl(const QUrl& url) override;
    void revealFile(const QString& path) override;
    std::optional<QString> chooseSaveFile(const QString& proposedName) override;
    QString findProgram(const QString& name) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    void alert(const QString& message, const QString& informative) override;
    void inform(const QString& message, const QString& informative) override;
    bool confirm(const QString& title, const QString& message, const QString& action) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace harbinet
