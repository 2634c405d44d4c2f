// The alarm rows of the event editor (see EditorAlarmSection.h).
#include "Features/Editor/EditorAlarmSection.h"

#include "App/UI/QtText.h"
#include "Features/Editor/EditorWidgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>

namespace harbinet {

using namespace editorWidgets;

EditorAlarmSection::EditorAlarmSection(EditorState& state, QWidget* parent)
    : QWidget(parent), state_(state), form_(sectionForm(this)) {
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
}

bool EditorAlarmSection::refresh() {
    Shown now{state_.draft.allDay, state_.alarmChoice, state_.customAlarm};
    if (shown_ == now) {
        return false;
    }
    refreshing_ = true;
    {
        const QSignalBlocker block(alarm_);
        alarm_->clear();
        for (const AlarmChoice& choice : state_.currentAlarmChoices()) {
            alarm_->addItem(qtText(choice.label), choice.minutes);
        }
        setComboIndexByData(alarm_, now.choice);
    }
    customAlarm_->setValue(now.customMinutes);
    customAlarm_->setSuffix(now.allDay ? QStringLiteral(" minutes into the day")
                                       : QStringLiteral(" minutes before"));
    form_->setRowVisible(customAlarm_, now.choice == -2);
    shown_ = now;
    refreshing_ = false;
    return true;
}

} // namespace harbinet
