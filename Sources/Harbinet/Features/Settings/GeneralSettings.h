// The General tab: opening at login (the XDG autostart entry), the global hot key with its
// switch, recorder and "Default" button, the language and version in use, the news of the
// last update check-in, the update button with its message, and the web and support links.
//
// The tab stores the hot key and asks the application to register it again; whether the
// desktop accepts the combination is the hot key's business (it logs a refusal). The update
// button is the model's: it checks in or downloads the installer and only shows the file.
#pragma once

#include "Features/Settings/SettingsContext.h"

#include <QWidget>

class QCheckBox;
class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace harbinet {

class HotkeyRecorder;

class GeneralSettings final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettings(const SettingsContext& context, QWidget* parent = nullptr);

    // "Follows the system (<language>)" for the first of the preferred languages ("en" when
    // there is none); "English" when the language has no name.
    static QString languageText(const QStringList& uiLanguages);
    // "<version> (<build>)".
    static QString versionText(const std::string& version, int build);

private:
    void buildLoginRows(QFormLayout& form);
    void buildHotKeyRow(QFormLayout& form);
    void buildAboutRows(QFormLayout& form);
    void setLaunchAtLogin(bool on);
    void startRecording();
    void refreshHotKey();
    void refreshUpdate();

    SettingsContext context_;
    QCheckBox* launchAtLogin_ = nullptr;
    QCheckBox* hotkeyOn_ = nullptr;
    QPushButton* hotkeyButton_ = nullptr;
    HotkeyRecorder* recorder_ = nullptr;
    QWidget* newsRow_ = nullptr;
    QLabel* news_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QLabel* updateMessage_ = nullptr;
    QProgressBar* updateBusy_ = nullptr;
};

} // namespace harbinet
