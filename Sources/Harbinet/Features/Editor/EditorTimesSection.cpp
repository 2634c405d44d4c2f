// The time rows of the event editor (see EditorTimesSection.h).
#include "Features/Editor/EditorTimesSection.h"

#include "App/Model/ModelServices.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/QtText.h"
#include "App/UI/ZoneChoices.h"
#include "Features/Editor/EditorWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>

namespace harbinet {

using namespace editorWidgets;

EditorTimesSection::EditorTimesSection(EditorContext context, EditorState& state, QWidget* parent)
    : QWidget(parent), context_(context), state_(state), form_(sectionForm(this)) {
    allDay_ = new QCheckBox(this);
    allDay_->setObjectName(QStringLiteral("allDay"));
    form_->addRow(QStringLiteral("All day"), allDay_);
    connect(allDay_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            state_.setAllDay(on, settingsOf(context_.prefs));
            changed();
        }
    });

    form_->addRow(QStringLiteral("Starts"), timePair(startTime_, startDate_, QStringLiteral("start")));
    form_->addRow(QStringLiteral("Ends"), timePair(endTime_, endDate_, QStringLiteral("end")));
    connectPickers();

    duration_ = new QComboBox(this);
    duration_->setObjectName(QStringLiteral("duration"));
    duration_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form_->addRow(QStringLiteral("Duration"), duration_);
    connect(duration_, &QComboBox::activated, this, [this](int index) {
        state_.setDuration(duration_->itemData(index).toInt());
        changed();
    });

    zone_ = new QComboBox(this);
    zone_->setObjectName(QStringLiteral("timeZone"));
    zone_->setMaxVisibleItems(20);
    const Instant now = context_.model.now();
    for (const std::string& id : EditorState::zones(state_.current.zoneId())) {
        zone_->addItem(zoneChoices::label(id, now), qtText(id));
    }
    zoneChoices::makeFilterable(*zone_);
    form_->addRow(QStringLiteral("Time zone"), zone_);
    connect(zone_, &QComboBox::activated, this, [this](int index) {
        state_.setZone(stdText(zone_->itemData(index).toString()), settingsOf(context_.prefs));
        changed();
    });
}

QWidget* EditorTimesSection::timePair(QDateTimeEdit*& time, QDateEdit*& date, const QString& name) {
    auto* holder = new QWidget(this);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    time = new QDateTimeEdit(holder);
    time->setObjectName(name + QStringLiteral("Time"));
    time->setTimeSpec(Qt::UTC);
    time->setCalendarPopup(true);
    // The hour form of the panel and the day view ("Use24Hour"), which defaults to the locale's.
    time->setDisplayFormat(shortDateFormat(QLocale()) + QStringLiteral("  ") +
                           (context_.prefs.get(pref::use24Hour) ? QStringLiteral("H:mm") : QStringLiteral("h:mm AP")));
    date = new QDateEdit(holder);
    date->setObjectName(name + QStringLiteral("Date"));
    date->setCalendarPopup(true);
    date->setDisplayFormat(shortDateFormat(QLocale()));
    layout->addWidget(time);
    layout->addWidget(date);
    layout->addStretch(1);
    return holder;
}

void EditorTimesSection::connectPickers() {
    connect(startTime_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        if (!refreshing_) {
            state_.setStart(fromWallClock(value, state_.pickerCalendar(settingsOf(context_.prefs))));
            changed();
        }
    });
    connect(endTime_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        if (!refreshing_) {
            state_.setEnd(fromWallClock(value, state_.pickerCalendar(settingsOf(context_.prefs))));
            changed();
        }
    });
    connect(startDate_, &QDateEdit::dateChanged, this, [this](const QDate& value) {
        if (!refreshing_) {
            state_.setAllDayFirstDay(dayOf(value));
            changed();
        }
    });
    connect(endDate_, &QDateEdit::dateChanged, this, [this](const QDate& value) {
        if (!refreshing_) {
            state_.setAllDayLastDay(dayOf(value));
            changed();
        }
    });
}

void EditorTimesSection::changed() {
    invalidate();
    emit edited();
}

bool EditorTimesSection::refresh() {
    const CalendarEvent& d = state_.draft;
    Shown now{
        d.allDay, d.start, d.end, state_.zoneValue(), state_.current.zoneId(), settingsOf(context_.prefs)};
    if (shown_ == now) {
        return false;
    }
    refreshing_ = true;
    const Calendar zone = state_.pickerCalendar(now.settings);
    allDay_->setChecked(d.allDay);
    startTime_->setVisible(!d.allDay);
    endTime_->setVisible(!d.allDay);
    startDate_->setVisible(d.allDay);
    endDate_->setVisible(d.allDay);
    if (d.allDay) {
        startDate_->setDate(dateOf(state_.allDayFirstDay()));
        endDate_->setMinimumDate(dateOf(state_.allDayFirstDay()));
        endDate_->setDate(dateOf(state_.allDayLastDay()));
    } else {
        startTime_->setDateTime(wallClock(d.start, zone));
        endTime_->setMinimumDateTime(wallClock(d.start, zone));
        endTime_->setDateTime(wallClock(d.end, zone));
    }
    {
        const QSignalBlocker block(duration_);
        duration_->clear();
        for (const int minutes : state_.durationChoices(now.settings)) {
            duration_->addItem(qtText(EditorState::durationText(minutes)), minutes);
        }
        setComboIndexByData(duration_, state_.durationMinutes());
    }
    form_->setRowVisible(duration_, !d.allDay);
    {
        const QSignalBlocker block(zone_);
        setComboIndexByData(zone_, qtText(now.zoneValue));
    }
    form_->setRowVisible(zone_, !d.allDay && now.settings.editScreenFormat != 1);
    shown_ = std::move(now);
    refreshing_ = false;
    return true;
}

} // namespace harbinet
