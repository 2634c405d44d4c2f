// What the settings ask of the desktop: links and folders opened, a file shown in the file
// manager, a file name chosen, programs started, alerts and a confirmation. A contract, so the
// tabs run headless in tests with a recording fake; QtSettingsDesktop is the real one.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace harbinet {

class SettingsDesktop {
public:
    virtual ~SettingsDesktop() = default;

    // Opens a web link, a mail link or a local folder with the desktop's handler; the answer is
    // not examined.
    virtual void openUrl(const QUrl& url) = 0;
    // Shows a file in the file manager, selected where the file manager can.
    virtual void revealFile(const QString& path) = 0;
    // A modal save dialog proposing `proposedName`; none when the user cancels.
    virtual std::optional<QString> chooseSaveFile(const QString& proposedName) = 0;
    // The full path of a program found on PATH, or empty.
    virtual QString findProgram(const QString& name) = 0;
    // Starts a program detached with its arguments (no shell); false when it could not start.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    // A modal alert with a fixed message and an informative text shown as plain text.
    virtual void alert(const QString& message, const QString& informative) = 0;
    // A modal notice with a message and a plain informative text (a result, not a failure).
    virtual void inform(const QString& message, const QString& informative) = 0;
    // A modal question with a destructive `action` button and Cancel; true for the action.
    virtual bool confirm(const QString& title, const QString& message, const QString& action) = 0;
};

} // namespace harbinet
