// The alarm rows of the event editor (see EditorAlarmSection.h).
#include "Features/Editor/EditorAlarmSection.h"

#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/QtText.h"
#include "Features/Editor/EditorWidgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>

namespace harbinet {

using namespace editorWidgets;

EditorAlarmSection::EditorAlarmSection(EditorState& state, const Preferences& prefs, QWidget* parent)
    : QWidget(parent), state_(state), prefs_(prefs), form_(sectionForm(this)) {
    alarm_ = new QComboBox(this);
    alarm_->setObjectName(QStringLiteral("alarm"));
    form_->addRow(QStringLiteral("Alarm"), alarm_);
    connect(alarm_, &QComboBox::activated, this, [this](int index) {
        state_.alarmChoice = alarm_->itemData(index).toInt();
        invalidate();
        emit edited();
    });
    customAlarm_ = new QSpinBox(this);
    customAlarm_->setObjectName(QStringLiteral("customAlarm"));
    customAlarm_->setRange(0, 10080);
    customAlarm_->setSingleStep(5);
    form_->addRow(QString(), customAlarm_);
    connect(customAlarm_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!refreshing_) {
            state_.customAlarm = value;
            invalidate();
            emit edited();
        }
    });
    customTimeOfDay_ = new QTimeEdit(this);
    customTimeOfDay_->setObjectName(QStringLiteral("customAlarmTime"));
    form_->addRow(QStringLiteral("At"), customTimeOfDay_);
    connect(customTimeOfDay_, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        if (!refreshing_) {
            state_.customAlarm = time.hour() * 60 + time.minute();
            invalidate();
            emit edited();
        }
    });
}

bool EditorAlarmSection::refresh() {
    Shown now{state_.draft.allDay, state_.alarmChoice, state_.customAlarm, prefs_.get(pref::use24Hour)};
    if (shown_ == now) {
        return false;
    }
    refreshing_ = true;
    {
        const QSignalBlocker block(alarm_);
        alarm_->clear();
        for (const AlarmChoice& choice : state_.currentAlarmChoices()) {
            alarm_->addItem(qtText(state_.alarmLabel(choice, now.use24Hour)), choice.minutes);
        }
        setComboIndexByData(alarm_, now.choice);
    }
    customAlarm_->setValue(now.customMinutes);
    customAlarm_->setSuffix(QStringLiteral(" minutes before"));
    form_->setRowVisible(customAlarm_, now.choice == -2 && !now.allDay);
    customTimeOfDay_->setDisplayFormat(now.use24Hour ? QStringLiteral("H:mm") : QStringLiteral("h:mm AP"));
    customTimeOfDay_->setTime(QTime((now.customMinutes / 60) % 24, now.customMinutes % 60));
    form_->setRowVisible(customTimeOfDay_, now.choice == -2 && now.allDay);
    shown_ = now;
    refreshing_ = false;
    return true;
}

} // namespace harbinet
