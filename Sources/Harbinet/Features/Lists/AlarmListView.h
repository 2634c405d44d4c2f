// The content of the "alarms" window: the alarms due now, each with Snooze, Dismiss and Open,
// and below them a bar that moves every due alarm a chosen number of minutes ahead, snoozes
// them all or dismisses them all.
//
// The list is the model's `dueAlarms`; every action ends in a reschedule that publishes a new
// list, and the view redraws from that. The actions on all alarms work on a copy of the list
// taken when the button is pressed: each reschedule replaces the model's list under the loop.
#pragma once

#include "App/Model/DueAlarm.h"
#include "Store/CalendarEvent.h"
#include "Util/Instant.h"

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QSpinBox;
class QStackedLayout;

namespace harbinet {

class AlarmScheduler;
class AppModel;
class ContentUnavailable;
class ListRows;

class AlarmListView final : public QWidget {
    Q_OBJECT

public:
    // Opens the event editor on an event and an occurrence (the window manager's showEditor).
    using OpenEditor = std::function<void(const CalendarEvent&, std::optional<Instant>)>;

    static constexpr int minimumMinutes = 1;
    static constexpr int maximumMinutes = 1440;
    static constexpr int minutesStep = 5;

    AlarmListView(AppModel& model, AlarmScheduler& scheduler, OpenEditor openEditor, int minutes = 15,
                  QWidget* parent = nullptr);
    AlarmListView(const AlarmListView&) = delete;
    AlarmListView& operator=(const AlarmListView&) = delete;

    int minutes() const;
    void setMinutes(int minutes);

    // ---- The actions of one row ----------------------------------------------------------
    // Snoozed for "SnoozeMinutes" (below 1 counts as 1), then rescheduled.
    void snooze(const DueAlarm& alarm);
    // Dismissed for good, then rescheduled.
    void dismiss(const DueAlarm& alarm);
    // The editor on the alarm's occurrence; nothing when its event is gone or deleted. The
    // alarm stays due.
    void open(const DueAlarm& alarm);

    // ---- The bar -------------------------------------------------------------------------
    // Every due alarm snoozed until now + `minutes()`, rescheduling after each.
    void rescheduleAll();
    void snoozeAll();
    void dismissAll();

private:
    void rebuild();
    QWidget* makeRow(const DueAlarm& alarm);

    AppModel& model_;
    AlarmScheduler& scheduler_;
    OpenEditor openEditor_;
    QStackedLayout* stack_ = nullptr;
    ContentUnavailable* empty_ = nullptr;
    ListRows* list_ = nullptr;
    QWidget* bar_ = nullptr;
    QSpinBox* stepper_ = nullptr;
};

} // namespace harbinet
