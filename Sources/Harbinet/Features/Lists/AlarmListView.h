// The content of the "alarms" window: the alarms due now, each with Snooze, Dismiss and Open,
// and below them a bar that moves every due alarm a chosen number of minutes ahead, snoozes
// them all or dismisses them all.
//
// The list is the model's due alarms (DueAlarms); every action ends in one reschedule that publishes a
// new list, and the view follows it row by row: a row whose alarm is still listed unchanged
// stays, so answering one of hundreds of alarms removes one row and builds none. The actions
// on all alarms are written in one pass by the scheduler. Of hundreds of new rows only those the
// list shows at once are made (more when it grows taller), and a batch more as it is scrolled
// near its end: a thousand alarms coming due at once cost the window the rows it shows, not a
// thousand rows laid out. When the last alarm leaves the list, the window that holds the view
// closes.
#pragma once

#include "App/Model/DueAlarm.h"
#include "Records/CalendarEvent.h"
#include "Util/Instant.h"

#include <QIcon>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QSpinBox;
class QStackedLayout;

namespace harbinet {

class AlarmScheduler;
class DueAlarms;
class ModelServices;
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
    // Rows made before the list has a height of its own (the view not shown yet).
    static constexpr std::size_t firstRows = 4;
    // Rows made at a time as the list is scrolled near its end: a laid-out list costs the
    // same to extend by one row as by dozens.
    static constexpr std::size_t rowsPerBatch = 60;

    AlarmListView(ModelServices& model, DueAlarms& due, AlarmScheduler& scheduler, OpenEditor openEditor,
                  int minutes = 15, QWidget* parent = nullptr);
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

    // Makes the next `rowsPerBatch` rows of a list not made whole yet (what scrolling near its
    // end does).
    void showMore();
    bool hasMore() const { return hasMore_; }

    // ---- The bar -------------------------------------------------------------------------
    // Every due alarm snoozed until now + `minutes()`, then one reschedule.
    void rescheduleAll();
    void snoozeAll();
    void dismissAll();

private:
    struct Row {
        DueAlarm alarm;
        QWidget* widget = nullptr;
    };

    void rebuild();
    QWidget* makeRow(const DueAlarm& alarm);
    // The rows that fill the list's height now, and one more; `firstRows` before it has one.
    std::size_t rowsShownAtOnce() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    const QIcon& openIcon();

    ModelServices& model_;
    DueAlarms& due_;
    AlarmScheduler& scheduler_;
    OpenEditor openEditor_;
    QStackedLayout* stack_ = nullptr;
    ContentUnavailable* empty_ = nullptr;
    ListRows* list_ = nullptr;
    QWidget* bar_ = nullptr;
    QSpinBox* stepper_ = nullptr;
    std::vector<Row> rows_;         // in list order
    std::optional<QIcon> openIcon_; // drawn once: hundreds of rows share it
    bool hasMore_ = false;          // due alarms wait for their rows (see showMore)
    std::size_t wanted_ = 0;        // the rows to have made, of a longer list
};

} // namespace harbinet
