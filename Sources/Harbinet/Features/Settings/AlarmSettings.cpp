// The Alarms tab. See AlarmSettings.h.
#include "Features/Settings/AlarmSettings.h"

#include "App/Preferences/PreferenceEffects.h"
#include "App/Preferences/Preferences.h"
#include "Features/Settings/IntChoices.h"
#include "Features/Settings/NotificationSettingsTool.h"
#include "Features/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace harbinet {

// Binds two check boxes and a picker to their preference keys through settingsForm, so the
// constructor needs no handlers for storing them. It then looks for the desktop's notification
// settings program and adds a button only when one is found. Last, it listens to every preference
// change and lets the preferenceEffects table decide which keys call for rescheduling the alarms.
AlarmSettings::AlarmSettings(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    Preferences& prefs = context_.prefs;
    const auto page = settingsForm::makePage(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.widget);
    QFormLayout* form = settingsForm::addSection(page);

    auto* sound = settingsForm::checkBox(prefs, pref::alarmSound, QStringLiteral("Play a sound"));
    sound->setObjectName(QStringLiteral("alarmSound"));
    form->addRow(sound);
    auto* snooze = settingsForm::picker(prefs, pref::snoozeMinutes, minuteChoices({1, 5, 10, 15, 30, 60}));
    snooze->setObjectName(QStringLiteral("snoozeMinutes"));
    form->addRow(QStringLiteral("Snooze for"), snooze);
    auto* onTop =
        settingsForm::checkBox(prefs, pref::alarmWindowOnTop, QStringLiteral("Show the alarm window on top"));
    onTop->setObjectName(QStringLiteral("alarmWindowOnTop"));
    form->addRow(onTop);

    // The search gets the desktop's name and a way to look up programs, so it can answer with one
    // that is installed here; an empty result leaves the button out.
    const auto tool = NotificationSettingsTool::find(
        QString::fromStdString(context_.places.currentDesktop),
        [desktop = context_.desktop](const QString& name) { return desktop->findProgram(name); });
    if (tool) {
        auto* open = new QPushButton(QStringLiteral("Notification Settings…"));
        open->setObjectName(QStringLiteral("notificationSettings"));
        // The program and its arguments are copied into the handler, because the local `tool` is
        // gone once the constructor returns.
        connect(open, &QPushButton::clicked, this,
                [this, tool = *tool] { context_.desktop->startProgram(tool.program, tool.arguments); });
        form->addRow(open);
    }
    form->addRow(settingsForm::footnote(
        QStringLiteral("Alarms also arrive as notifications, so they work while the calendar is hidden.")));

    // The notice comes for any key, whoever wrote it. The table is asked rather than alarmSound
    // named here, so a key marked there later is covered too; an effect the context leaves unset
    // is skipped.
    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        if (preferenceEffects::of(key).rescheduleAlarms && context_.effects.rescheduleAlarms) {
            context_.effects.rescheduleAlarms();
        }
    });
}

} // namespace harbinet
