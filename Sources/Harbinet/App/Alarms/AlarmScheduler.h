// Turns the alarms of events into the list of alarms due now (DueAlarms) and
// into desktop notifications at the alarm times, with the actions Snooze, Dismiss and Open.
//
// The state of each occurrence's alarm (pending, snoozed until a time, dismissed) lives in the
// store's alarm records; the scheduler reads and writes them and keeps only what the
// notification service cannot: the requests waiting for their time (at most 60, the next
// 7 days), replaced as a whole on every `reschedule`, and the requests it has posted, so that
// an action answer is taken only for a notification of its own. One timer wakes it for the
// next request; it wakes at least once a minute so a suspend or a clock change delays a
// notification by a minute at most.
//
// Everything runs on the GUI thread. Time comes from the model's clock, so tests drive the
// scheduler on a fake clock and call `postDue` themselves.
#pragma once

#include "App/Alarms/AlarmNotification.h"
#include "App/Model/DueAlarm.h"
#include "Records/AlarmRecord.h"
#include "Records/CalendarEvent.h"
#include "Records/EventInstance.h"
#include "Util/Instant.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harbinet {

class Calendar;
class DueAlarms;
class ModelServices;
class NotificationCenter;

class AlarmScheduler final : public QObject {
    Q_OBJECT

public:
    // The windows the scheduler opens (the window manager's in the application).
    struct Windows {
        std::function<void()> showAlarms;
        std::function<void(const CalendarEvent&, Instant instanceStart)> showEditor;
    };

    // An alarm of the index: the occurrence, when it fires, and its event's location.
    struct PendingAlarm {
        EventInstance instance;
        Instant fire{};
        std::string location;
    };

    // A notification waiting for its time.
    struct ScheduledAlarm {
        Instant fire{};
        AlarmNotification notification;
        friend bool operator==(const ScheduledAlarm&, const ScheduledAlarm&) = default;
    };

    static constexpr std::size_t maxScheduled = 60;
    static constexpr std::chrono::seconds horizon{604800}; // 7 days

    // Publishes into `due`; reads the store, clock and zone of `state`.
    AlarmScheduler(ModelServices& state, DueAlarms& due, NotificationCenter& center, Windows windows,
                   QObject* parent = nullptr);
    ~AlarmScheduler() override;
    AlarmScheduler(const AlarmScheduler&) = delete;
    AlarmScheduler& operator=(const AlarmScheduler&) = delete;

    // "<event id>|<occurrence start in whole seconds since 1970, truncated toward zero>".
    static std::string requestId(std::int64_t eventId, Instant instanceStart);
    // The event id and occurrence start of a request id; none for any other text.
    static std::optional<std::pair<std::int64_t, Instant>> parseRequestId(const std::string& id);

    // When an occurrence's alarm fires: none for negative minutes; for an all-day occurrence
    // the minutes give a wall-clock time of its day in `zone` (540 fires at 9:00, also on the
    // days daylight saving begins or ends); else
    // the minutes count back from the start.
    static std::optional<Instant> fireDate(int alarmMins, const EventInstance& instance,
                                           const Calendar& zone);

    // Takes the answers of the notification centre and reschedules aside.
    void setUp();

    // Alarms firing in [from, to) that are not dismissed (a snoozed one at its snooze end),
    // earliest first; looks at occurrences starting within two days of the window.
    std::vector<PendingAlarm> pending(Instant from, Instant to) const;
    // The notification of a pending alarm as the preferences say now.
    AlarmNotification notification(const PendingAlarm& alarm) const;

    // The alarms fired during the last 24 hours, not dismissed and not snoozed past now, into
    // the model's DueAlarms; opens the Alarms window when the list grew and
    // "AlarmWindowOnTop" is on, in a later turn of the event loop (posted to the model's task
    // scheduler), so the window is painted as soon as it shows.
    void refreshDue();
    // `refreshDue`, then replaces the waiting notifications with the 60 earliest of the next
    // 7 days; one pass over the index for both.
    void reschedule();
    // The same with the index read on a worker thread: the lists are published in a later turn
    // of the event loop, unless a reschedule came first. After every rebuild of the index.
    void rescheduleAside();
    // The events `changed` were written and the index updated for them: makes what `reschedule`
    // would, from what the last one found, the alarm rows of those events and those of the
    // hours the week ahead has gained since. So a save costs the same with a thousand alarms
    // due as with none. Reschedules when that is not known (at first, after an answer, after
    // an hour, or with the clock set back).
    void followWrite(const std::vector<std::int64_t>& changed);
    // Each answer is written and followed by at most one `reschedule`, however many alarms it
    // covers: with hundreds due, a reschedule per alarm (each re-reading every due alarm and
    // redrawing the list) made the answers take minutes. An answer to a few alarms needs none:
    // they leave the due list, and a snoozed one waits for its snooze end, while every other
    // alarm stays as it was; so one answer costs the same with a thousand alarms due as with
    // ten. A snooze lasts `minutes`, or
    // "SnoozeMinutes" (below 1 counts as 1) when none is given.
    void snooze(const DueAlarm& alarm, std::optional<int> minutes = std::nullopt);
    void dismiss(const DueAlarm& alarm);
    // Every alarm due now, written in one transaction.
    void snoozeAll(std::optional<int> minutes = std::nullopt);
    void dismissAll();

    // Posts every waiting notification whose time has come, then sets the timer for the next.
    void postDue();
    // An action the user chose on a posted notification; any other request id is ignored.
    void handleAction(const std::string& requestId, const std::string& action);

    const std::vector<ScheduledAlarm>& scheduled() const { return scheduled_; }
    // When the timer wakes the scheduler next; none when it is idle.
    std::optional<Instant> nextWake() const { return nextWake_; }

private:
    // The due list of `refreshDue` from `found`, alarms pending over a span that covers the
    // last 24 hours up to `now`.
    void publishDue(const std::vector<PendingAlarm>& found, Instant now);
    // The due list and the waiting notifications from `found`, alarms pending over
    // [now - a day, now + horizon), kept for the next `followWrite`.
    void publish(std::vector<PendingAlarm> found, Instant now);
    void armTimer();
    // Answers to more alarms than this are followed by a reschedule.
    static constexpr std::size_t fewAnswers = 8;
    // Takes the answered alarms out of the due list and the waiting notifications (a snoozed one
    // back in at its snooze end) without reading the others again; false, having changed
    // nothing that a reschedule would not set again, when only a reschedule can tell.
    bool followAnswers(const std::vector<DueAlarm>& alarms, std::optional<Instant> snoozeUntil);
    // Writes the state of every alarm given, then reschedules once. A failed write is logged
    // and leaves the alarms as they were.
    void answer(const std::vector<DueAlarm>& alarms, AlarmRecord::State state,
                std::optional<Instant> snoozeUntil);
    Instant snoozeEnd(std::optional<int> minutes) const;

    ModelServices& services_;
    DueAlarms& due_;
    NotificationCenter& center_;
    Windows windows_;
    std::vector<ScheduledAlarm> scheduled_;
    std::set<std::string> posted_;
    // The request id and fire time of every notification posted in the last week or so.
    std::set<std::pair<std::string, Instant>> notified_;
    QTimer timer_;
    std::optional<Instant> nextWake_;
    // What the last reschedule found, alarms pending over [at - a day, at + horizon); none when
    // an answer has changed alarm states since.
    struct Found {
        Instant at{};
        std::vector<PendingAlarm> alarms;
    };
    std::optional<Found> found_;
    // Raised by every publish: a read made aside for an older one is dropped.
    std::uint64_t generation_ = 0;
};

} // namespace harbinet
