// The General tab. See GeneralSettings.h.
#include "Features/Settings/GeneralSettings.h"

#include "App/Desktop/HotKeyCodes.h"
#include "App/Model/ModelServices.h"
#include "App/Model/UpdateController.h"
#include "App/Preferences/HotKeyDefaults.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "App/UI/HelpLinks.h"
#include "App/UI/LinkButton.h"
#include "App/UI/QtText.h"
#include "Features/Settings/AutostartEntry.h"
#include "Features/Settings/HotkeyRecorder.h"
#include "Features/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace harbinet {

GeneralSettings::GeneralSettings(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    const auto page = settingsForm::makePage(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.widget);
    QFormLayout* form = settingsForm::addSection(page);
    buildLoginRows(*form);
    buildHotKeyRow(*form);
    buildAboutRows(*form);

    connect(&context_.prefs, &Preferences::hotkeyChanged, this, &GeneralSettings::refreshHotKey);
    connect(&context_.updates, &UpdateController::changed, this, &GeneralSettings::refreshUpdate);
    refreshHotKey();
    refreshUpdate();
}

QString GeneralSettings::languageText(const QStringList& uiLanguages) {
    const QString id = uiLanguages.isEmpty() ? QStringLiteral("en") : uiLanguages.first();
    const QLocale locale(id);
    QString name = locale.language() == QLocale::C ? QString() : QLocale::languageToString(locale.language());
    if (name.isEmpty()) {
        name = QStringLiteral("English");
    }
    return QStringLiteral("Follows the system (%1)").arg(name);
}

QString GeneralSettings::versionText(const std::string& version, int build) {
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(version)).arg(build);
}

void GeneralSettings::buildLoginRows(QFormLayout& form) {
    launchAtLogin_ = new QCheckBox(QStringLiteral("Open Harbinet at login"));
    launchAtLogin_->setObjectName(QStringLiteral("launchAtLogin"));
    launchAtLogin_->setChecked(autostartEntry::isEnabled(context_.places.autostartEntry));
    connect(launchAtLogin_, &QCheckBox::toggled, this, &GeneralSettings::setLaunchAtLogin);
    form.addRow(launchAtLogin_);
    form.addRow(settingsForm::footnote(
        QStringLiteral("The calendar opens at login if it was showing when you quit.")));
}

void GeneralSettings::buildHotKeyRow(QFormLayout& form) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    hotkeyOn_ = new QCheckBox;
    hotkeyOn_->setObjectName(QStringLiteral("hotkeyOn"));
    hotkeyOn_->setToolTip(QStringLiteral("Show/hide calendar"));
    connect(hotkeyOn_, &QCheckBox::toggled, this, [this](bool on) {
        context_.prefs.set(pref::hotkeyEnabled, on);
        if (context_.effects.registerHotKey) {
            context_.effects.registerHotKey();
        }
    });
    hotkeyButton_ = new QPushButton;
    hotkeyButton_->setObjectName(QStringLiteral("hotkeyButton"));
    connect(hotkeyButton_, &QPushButton::clicked, this, &GeneralSettings::startRecording);
    auto* byDefault = new QPushButton(QStringLiteral("Default"));
    byDefault->setObjectName(QStringLiteral("hotkeyDefault"));
    connect(byDefault, &QPushButton::clicked, this, [this] {
        context_.prefs.set(pref::hotkeyCode, static_cast<int>(hotKeyDefaults::code));
        context_.prefs.set(pref::hotkeyModifiers, static_cast<int>(hotKeyDefaults::modifiers));
        if (context_.effects.registerHotKey) {
            context_.effects.registerHotKey();
        }
    });
    layout->addWidget(hotkeyOn_);
    layout->addWidget(hotkeyButton_);
    layout->addWidget(byDefault);
    layout->addStretch(1);
    form.addRow(QStringLiteral("Show/hide calendar"), row);
    recorder_ = new HotkeyRecorder(this);
}

void GeneralSettings::buildAboutRows(QFormLayout& form) {
    form.addRow(QStringLiteral("Language"),
                settingsForm::plainLabel(languageText(QLocale::system().uiLanguages())));
    auto* version = settingsForm::plainLabel(versionText(context_.model.version(), context_.model.build()));
    version->setObjectName(QStringLiteral("version"));
    form.addRow(QStringLiteral("Version"), version);

    news_ = settingsForm::plainLabel({});
    news_->setObjectName(QStringLiteral("news"));
    news_->setWordWrap(true);
    news_->setForegroundRole(QPalette::PlaceholderText);
    form.addRow(QStringLiteral("News"), news_);
    newsRow_ = form.labelForField(news_);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    updateButton_ = new QPushButton;
    updateButton_->setObjectName(QStringLiteral("update"));
    connect(updateButton_, &QPushButton::clicked, this, [this] { context_.updates.buttonClicked(); });
    updateMessage_ = settingsForm::plainLabel({});
    updateMessage_->setObjectName(QStringLiteral("updateMessage"));
    // While the button's work runs: a bar with no known end, so the greyed button is seen to work.
    updateBusy_ = new QProgressBar(row);
    updateBusy_->setObjectName(QStringLiteral("updateBusy"));
    updateBusy_->setRange(0, 0);
    updateBusy_->setFixedWidth(48);
    updateBusy_->setTextVisible(false);
    const QUrl site(qtText(HelpLinks::website));
    auto* siteLink = new LinkButton(site.host(), row);
    connect(siteLink, &QPushButton::clicked, this, [this, site] { context_.desktop->openUrl(site); });
    auto* support = new LinkButton(QStringLiteral("Support"), row);
    connect(support, &QPushButton::clicked, this,
            [this] { context_.desktop->openUrl(QUrl(qtText(HelpLinks::support))); });
    layout->addWidget(updateButton_);
    layout->addWidget(updateBusy_);
    layout->addWidget(updateMessage_);
    layout->addStretch(1);
    layout->addWidget(siteLink);
    layout->addWidget(support);
    form.addRow(row);
}

void GeneralSettings::setLaunchAtLogin(bool on) {
    const auto& entry = context_.places.autostartEntry;
    const auto failure =
        on ? autostartEntry::enable(entry, context_.places.program) : autostartEntry::disable(entry);
    if (!failure) {
        return;
    }
    appLog()->warn("Changing the login item failed: {}", *failure);
    {
        const QSignalBlocker quiet(launchAtLogin_);
        launchAtLogin_->setChecked(autostartEntry::isEnabled(entry));
    }
    context_.desktop->alert(QStringLiteral("Couldn't change the login item"),
                            QString::fromStdString(*failure));
}

void GeneralSettings::startRecording() {
    recorder_->start([this](HotkeyRecorder::Recorded key) {
        context_.prefs.set(pref::hotkeyCode, static_cast<int>(key.code));
        context_.prefs.set(pref::hotkeyModifiers, static_cast<int>(key.modifiers));
        if (context_.effects.registerHotKey) {
            context_.effects.registerHotKey();
        }
        refreshHotKey();
    });
    refreshHotKey();
}

void GeneralSettings::refreshHotKey() {
    {
        const QSignalBlocker quiet(hotkeyOn_);
        hotkeyOn_->setChecked(context_.prefs.hotkeyEnabled());
    }
    // The key's name is shown as it is, never looked up for translation.
    hotkeyButton_->setText(recorder_->isRecording()
                               ? QStringLiteral("Press keys…")
                               : QString::fromStdString(hotKeyCodes::displayString(
                                     context_.prefs.hotkeyCode(), context_.prefs.hotkeyModifiers())));
}

void GeneralSettings::refreshUpdate() {
    const QString news = QString::fromStdString(context_.updates.check().state().smessage);
    news_->setText(news);
    news_->setVisible(!news.isEmpty());
    if (newsRow_ != nullptr) {
        newsRow_->setVisible(!news.isEmpty());
    }
    const bool available = context_.updates.available();
    updateButton_->setText(available ? QStringLiteral("Download Update")
                                     : QStringLiteral("Check for Updates"));
    updateButton_->setEnabled(!context_.updates.busy());
    updateBusy_->setVisible(context_.updates.busy());
    updateMessage_->setText(QString::fromStdString(context_.updates.message()));
    QPalette palette = updateMessage_->palette();
    palette.setColor(QPalette::WindowText, available ? palette.color(QPalette::Highlight)
                                                     : palette.color(QPalette::PlaceholderText));
    updateMessage_->setPalette(palette);
}

} // namespace harbinet
