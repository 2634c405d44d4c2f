// The Advanced tab. See AdvancedSettings.h.
#include "Features/Settings/AdvancedSettings.h"

#include "App/Model/DataMaintenance.h"
#include "App/Model/ModelServices.h"
#include "App/Preferences/Preferences.h"
#include "Features/Settings/AdvancedActions.h"
#include "Features/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace harbinet {

// Lays out a form of buttons, a check box and an event count, and passes context_ to the
// advancedActions functions when one of them is used. The shown state has one source: refresh()
// reads the stored logging moment and the event count again and puts both into the widgets. It
// runs at the end of construction, at each show, on a new model revision and on a change of the
// logging key. A click on the box thus changes the stored moment, and the box then follows what
// was stored.
AdvancedSettings::AdvancedSettings(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    const auto page = settingsForm::makePage(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.widget);
    QFormLayout* form = settingsForm::addSection(page);

    auto* dataFolder = new QPushButton(QStringLiteral("Open Data Folder (Ctrl+Shift+D)"));
    dataFolder->setObjectName(QStringLiteral("openDataFolder"));
    connect(dataFolder, &QPushButton::clicked, this, [this] { advancedActions::openDataFolder(context_); });
    form->addRow(dataFolder);

    logging_ = new QCheckBox(QStringLiteral("Debug logging for 24 hours (Ctrl+Shift+L)"));
    logging_->setObjectName(QStringLiteral("debugLogging"));
    // Either way the stored moment decides, not the box's new position.
    connect(logging_, &QCheckBox::toggled, this, [this] { advancedActions::toggleLogging(context_); });
    form->addRow(logging_);

    auto* exportLogs = new QPushButton(QStringLiteral("Export Logs…"));
    exportLogs->setObjectName(QStringLiteral("exportLogs"));
    connect(exportLogs, &QPushButton::clicked, this, [this] { advancedActions::exportLogs(context_); });
    form->addRow(exportLogs);

    events_ = settingsForm::plainLabel({});
    events_->setObjectName(QStringLiteral("eventCount"));
    form->addRow(QStringLiteral("Events"), events_);

    auto* reset = new QPushButton(QStringLiteral("Reset All…"));
    reset->setObjectName(QStringLiteral("resetAll"));
    QPalette palette = reset->palette();
    palette.setColor(QPalette::ButtonText, QColor(0xd7, 0x3a, 0x2f));
    reset->setPalette(palette);
    connect(reset, &QPushButton::clicked, this, &AdvancedSettings::askReset);
    form->addRow(reset);

    // Catches a switch made outside this tab too, such as by the window's shortcut; other keys
    // don't touch what is shown here.
    connect(&context_.prefs, &Preferences::changed, this, [this](const QString& key) {
        if (key == pref::debugLoggingUntil) {
            refresh();
        }
    });
    connect(&context_.model, &ModelServices::revisionChanged, this, &AdvancedSettings::refresh);
    // Has to come after logging_ and events_ are created, since refresh() uses both without a null
    // check.
    refresh();
}

void AdvancedSettings::askReset() {
    if (context_.desktop->confirm(
            QStringLiteral("Reset Harbinet?"),
            QStringLiteral(
                "Settings and window positions go back to their defaults. Your events and accounts stay."),
            QStringLiteral("Reset Settings"))) {
        advancedActions::resetSettings(context_);
    }
}

void AdvancedSettings::showEvent(QShowEvent* event) {
    // Logging runs out by the clock alone, with no change notice, so a tab shown again after the
    // stored moment has passed must read it afresh.
    refresh();
    QWidget::showEvent(event);
}

void AdvancedSettings::refresh() {
    {
        // Without the blocker setChecked would emit toggled and run toggleLogging. When the 24
        // hours have run out, for instance, clearing the box would switch logging on for another
        // 24. The inner braces end the blocking right after the box is set.
        const QSignalBlocker quiet(logging_);
        logging_->setChecked(
            advancedActions::loggingOn(context_.prefs, secondsSinceEpoch(context_.model.now())));
    }
    events_->setText(QString::number(DataMaintenance(context_.model).eventCount()));
}

} // namespace harbinet
