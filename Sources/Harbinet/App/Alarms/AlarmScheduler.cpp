// The alarm scheduler: due list, waiting notifications and action answers. See AlarmScheduler.h.
#include "App/Alarms/AlarmScheduler.h"

#include "App/Alarms/NotificationCenter.h"
#include "App/Model/DueAlarms.h"
#include "App/Model/ModelServices.h"
#include "App/Model/TaskScheduler.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "Store/CalendarStore.h"
#include "Util/Calendar.h"

#include <QPointer>
#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <set>
#include <tuple>

namespace harbinet {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds searchMargin{172800}; // two days each side of a window
constexpr seconds dueWindow{86400};     // the due list looks back a day
constexpr milliseconds longestSleep{60000};
// A write of more events than this, or after this long, is followed by a whole reschedule.
constexpr std::size_t mostFollowed = 32;
constexpr std::chrono::hours longestFollow{1};

using PendingAlarm = AlarmScheduler::PendingAlarm;

// The alarms of `rows` firing in [from, to) that are not dismissed (a snoozed one at its snooze
// end), appended to `found`.
void addPending(std::vector<CalendarStore::AlarmRow>&& rows, Instant from, Instant to, const Calendar& zone,
                std::vector<PendingAlarm>& found) {
    for (CalendarStore::AlarmRow& row : rows) {
        std::optional<Instant> fire = AlarmScheduler::fireDate(row.alarmMins, row.instance, zone);
        if (!fire) {
            continue;
        }
        if (row.record) {
            if (row.record->state == AlarmRecord::State::dismissed) {
                continue;
            }
            if (row.record->state == AlarmRecord::State::snoozed && row.record->snoozeUntil) {
                fire = *row.record->snoozeUntil;
            }
        }
        if (from <= *fire && *fire < to) {
            std::string location = row.instance.location;
            found.push_back({std::move(row.instance), *fire, std::move(location)});
        }
    }
}

// Earliest first; alarms of one time in the order of their rows (start, then row id), so a list
// merged from several reads is ordered as one read of them all.
void byFireTime(std::vector<PendingAlarm>& found) {
    std::sort(found.begin(), found.end(), [](const PendingAlarm& a, const PendingAlarm& b) {
        return std::tie(a.fire, a.instance.start, a.instance.id) <
               std::tie(b.fire, b.instance.start, b.instance.id);
    });
}

bool parseInt64(std::string_view text, std::int64_t& value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

} // namespace

AlarmScheduler::AlarmScheduler(ModelServices& state, DueAlarms& due, NotificationCenter& center,
                               Windows windows, QObject* parent)
    : QObject(parent), services_(state), due_(due), center_(center), windows_(std::move(windows)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AlarmScheduler::postDue);
    // Every rebuild of the instance index may have moved, added or removed alarms.
    connect(&services_, &ModelServices::rebuildFinished, this, &AlarmScheduler::rescheduleAside);
    connect(&services_, &ModelServices::writeFollowed, this, &AlarmScheduler::followWrite);
}

AlarmScheduler::~AlarmScheduler() {
    center_.setActionHandler({});
}

std::string AlarmScheduler::requestId(std::int64_t eventId, Instant instanceStart) {
    // Whole seconds, truncated toward zero (duration_cast truncates).
    const auto secs = std::chrono::duration_cast<seconds>(instanceStart.time_since_epoch()).count();
    return std::to_string(eventId) + "|" + std::to_string(secs);
}

std::optional<std::pair<std::int64_t, Instant>> AlarmScheduler::parseRequestId(const std::string& id) {
    const auto bar = id.find('|');
    if (bar == std::string::npos) {
        return std::nullopt;
    }
    std::int64_t eventId = 0;
    std::int64_t secs = 0;
    if (!parseInt64(std::string_view(id).substr(0, bar), eventId) ||
        !parseInt64(std::string_view(id).substr(bar + 1), secs)) {
        return std::nullopt;
    }
    // Keep the seconds inside what an Instant of milliseconds can hold.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (secs > limit || secs < -limit) {
        return std::nullopt;
    }
    return std::make_pair(eventId, Instant{seconds{secs}});
}

std::optional<Instant> AlarmScheduler::fireDate(int alarmMins, const EventInstance& instance,
                                                const Calendar& zone) {
    if (alarmMins < 0) {
        return std::nullopt;
    }
    if (instance.isAllDay) {
        // A wall-clock time of the day, not elapsed minutes from midnight: on the days a
        // daylight-saving change shortens or lengthens (23 or 25 hours), 540 is still 9:00.
        // Minutes past one day count on into the days after it.
        constexpr int minutesPerDay = 24 * 60;
        const DayKey day = instance.displayDay.adding(alarmMins / minutesPerDay);
        const int minuteOfDay = alarmMins % minutesPerDay; // 0...1439
        return zone.compose(
            LocalDateTime{day.year(), day.month(), day.day(), minuteOfDay / 60, minuteOfDay % 60, 0, 0});
    }
    return instance.start - std::chrono::minutes{alarmMins};
}

void AlarmScheduler::setUp() {
    center_.setActionHandler(
        [this](const std::string& id, const std::string& action) { handleAction(id, action); });
    rescheduleAside();
}

void AlarmScheduler::rescheduleAside() {
    // With a thousand alarms in the span the read would keep the panel from answering (at start
    // just after the first paint, and after every sync's rebuild), so it runs on a worker and
    // only its result is published here. A reschedule meanwhile makes it stale.
    const Instant now = services_.now();
    const std::uint64_t generation = ++generation_;
    CalendarStore* store = &services_.store();
    std::shared_ptr<TaskScheduler> scheduler = services_.sharedScheduler();
    QPointer<AlarmScheduler> self(this);
    services_.runInBackground([store, scheduler, self, now, generation]() mutable {
        std::vector<CalendarStore::AlarmRow> rows =
            store->alarmRows(now - dueWindow - searchMargin, now + horizon + searchMargin);
        scheduler->post([self = std::move(self), rows = std::move(rows), now, generation]() mutable {
            if (self && self->generation_ == generation) {
                std::vector<PendingAlarm> found;
                addPending(std::move(rows), now - dueWindow, now + horizon, self->services_.zone(), found);
                byFireTime(found);
                self->publish(std::move(found), now);
            }
        });
    });
}

std::vector<AlarmScheduler::PendingAlarm> AlarmScheduler::pending(Instant from, Instant to) const {
    std::vector<PendingAlarm> found;
    // Only the rows that carry an alarm, with their events' minutes and their states in the same
    // read: a busy calendar has tens of thousands of rows in the span and few alarms among them.
    addPending(services_.store().alarmRows(from - searchMargin, to + searchMargin), from, to,
               services_.zone(), found);
    byFireTime(found);
    return found;
}

AlarmNotification AlarmScheduler::notification(const PendingAlarm& alarm) const {
    const Preferences& prefs = services_.preferences();
    // A private event tells nothing about itself while private events are hidden: neither its
    // subject nor where it takes place.
    const bool hidden = alarm.instance.isPrivate && !prefs.get(pref::showPrivate);
    AlarmNotification note;
    note.requestId = requestId(alarm.instance.eventId, alarm.instance.start);
    note.title = hidden ? std::string("Private event") : alarm.instance.subject;
    if (alarm.instance.isAllDay) {
        note.body = "All day";
    } else {
        note.body = prefs.timeText(alarm.instance.start, false, services_.zone()).toStdString();
        if (!hidden && !alarm.location.empty()) {
            note.body += " \u00B7 " + alarm.location;
        }
    }
    note.sound = prefs.get(pref::alarmSound);
    return note;
}

void AlarmScheduler::refreshDue() {
    const Instant now = services_.now();
    publishDue(pending(now - dueWindow, now + seconds{1}), now);
}

void AlarmScheduler::publishDue(const std::vector<PendingAlarm>& found, Instant now) {
    std::vector<DueAlarm> due;
    for (const PendingAlarm& alarm : found) {
        if (alarm.fire < now - dueWindow || alarm.fire >= now + seconds{1}) {
            continue;
        }
        due.push_back({alarm.instance.eventId, alarm.instance.start, alarm.fire, alarm.instance.subject,
                       alarm.location});
    }
    if (due == due_.list()) {
        return;
    }
    const std::size_t oldCount = due_.list().size();
    const std::size_t newCount = due.size();
    due_.set(std::move(due));
    if (newCount > oldCount && services_.preferences().get(pref::alarmWindowOnTop) && windows_.showAlarms) {
        // In a later turn of the event loop: a window shown now stays unpainted (black) until
        // the work of this turn ends, which on a start with a large index (the rest of the
        // reschedule, the launch's next steps) takes a noticeable part of a second.
        services_.scheduler().post([self = QPointer<AlarmScheduler>(this)] {
            if (self && !self->due_.list().empty() && self->windows_.showAlarms) {
                self->windows_.showAlarms();
            }
        });
    }
}

void AlarmScheduler::reschedule() {
    const Instant now = services_.now();
    // One pass over the index for both lists: the due list looks back a day, the waiting
    // notifications ahead a week.
    publish(pending(now - dueWindow, now + horizon), now);
}

void AlarmScheduler::followWrite(const std::vector<std::int64_t>& changed) {
    const Instant now = services_.now();
    if (!found_ || changed.empty() || changed.size() > mostFollowed || now < found_->at ||
        now - found_->at > longestFollow) {
        reschedule();
        return;
    }
    const Instant from = now - dueWindow;
    const Instant to = now + horizon;
    const Instant knownTo = found_->at + horizon;
    const std::set<std::int64_t> written(changed.begin(), changed.end());
    // What was found of the other events still holds, but for the hours that left the window.
    std::vector<PendingAlarm> found = std::move(found_->alarms);
    found_.reset();
    std::erase_if(found, [&](const PendingAlarm& alarm) {
        return alarm.fire < from || written.contains(alarm.instance.eventId);
    });
    CalendarStore& store = services_.store();
    addPending(store.alarmRowsOf(from - searchMargin, to + searchMargin, changed), from, to, services_.zone(),
               found);
    // The hours the window gained since: every event's alarms firing in them but the written
    // ones', read above.
    std::vector<PendingAlarm> gained;
    if (knownTo < to) {
        addPending(store.alarmRows(knownTo - searchMargin, to + searchMargin), knownTo, to, services_.zone(),
                   gained);
        std::erase_if(gained,
                      [&](const PendingAlarm& alarm) { return written.contains(alarm.instance.eventId); });
        std::move(gained.begin(), gained.end(), std::back_inserter(found));
    }
    byFireTime(found);
    publish(std::move(found), now);
}

void AlarmScheduler::publish(std::vector<PendingAlarm> found, Instant now) {
    ++generation_;
    publishDue(found, now);
    scheduled_.clear();
    for (const PendingAlarm& alarm : found) {
        if (scheduled_.size() == maxScheduled) {
            break;
        }
        if (alarm.fire >= now) {
            scheduled_.push_back({alarm.fire, notification(alarm)});
        }
    }
    found_ = Found{.at = now, .alarms = std::move(found)};
    armTimer();
}

void AlarmScheduler::postDue() {
    const Instant now = services_.now();
    bool postedAny = false;
    // A fire time this far back cannot come round again unless the clock goes back further.
    std::erase_if(notified_, [now](const auto& done) { return done.second < now - horizon - dueWindow; });
    while (!scheduled_.empty() && scheduled_.front().fire <= now) {
        const AlarmNotification note = scheduled_.front().notification;
        const Instant fire = scheduled_.front().fire;
        scheduled_.erase(scheduled_.begin());
        // Once per fire time: after the clock is set back, a reschedule finds the alarms it
        // already told of ahead again. A snooze ends at a fire time of its own.
        if (center_.isAvailable() && notified_.emplace(note.requestId, fire).second) {
            center_.post(note);
            posted_.insert(note.requestId);
            postedAny = true;
        }
    }
    if (postedAny) {
        refreshDue(); // the notification shows while the application runs: so does the due list
    }
    armTimer();
}

void AlarmScheduler::armTimer() {
    if (scheduled_.empty()) {
        timer_.stop();
        nextWake_.reset();
        return;
    }
    const Instant now = services_.now();
    const milliseconds wait =
        std::clamp(std::chrono::duration_cast<milliseconds>(scheduled_.front().fire - now), milliseconds{0},
                   longestSleep);
    nextWake_ = now + wait;
    timer_.start(static_cast<int>(wait.count()));
}

Instant AlarmScheduler::snoozeEnd(std::optional<int> minutes) const {
    const int length = minutes ? *minutes : std::max(1, services_.preferences().get(pref::snoozeMinutes));
    return services_.now() + std::chrono::minutes{length};
}

void AlarmScheduler::answer(const std::vector<DueAlarm>& alarms, AlarmRecord::State state,
                            std::optional<Instant> snoozeUntil) {
    // The states change under what the last reschedule found.
    found_.reset();
    std::vector<AlarmRecord> records;
    records.reserve(alarms.size());
    for (const DueAlarm& alarm : alarms) {
        records.push_back({.eventId = alarm.eventId,
                           .fire = alarm.fire,
                           .instanceStart = alarm.instanceStart,
                           .state = state,
                           .snoozeUntil = snoozeUntil});
    }
    try {
        services_.store().setAlarmStates(records);
    } catch (const std::exception& error) {
        appLog()->warn("{} of {} alarm(s) not saved: {}",
                       state == AlarmRecord::State::dismissed ? "Dismissal" : "Snooze", records.size(),
                       error.what());
        reschedule();
        return;
    }
    if (alarms.size() > fewAnswers || !followAnswers(alarms, snoozeUntil)) {
        reschedule();
    }
}

bool AlarmScheduler::followAnswers(const std::vector<DueAlarm>& alarms, std::optional<Instant> snoozeUntil) {
    std::set<std::string> answered;
    std::set<std::pair<std::int64_t, Instant>> occurrences;
    for (const DueAlarm& alarm : alarms) {
        answered.insert(requestId(alarm.eventId, alarm.instanceStart));
        occurrences.emplace(alarm.eventId, alarm.instanceStart);
    }
    // A waiting notification of an answered occurrence goes; when the list was full, the one
    // that comes after it is known only to a reschedule.
    const std::size_t before = scheduled_.size();
    std::erase_if(scheduled_, [&](const ScheduledAlarm& waiting) {
        return answered.contains(waiting.notification.requestId);
    });
    if (scheduled_.size() != before && before == maxScheduled) {
        return false;
    }
    // A snoozed occurrence waits for its snooze end, among the earliest 60 of the next 7 days.
    if (snoozeUntil && *snoozeUntil < services_.now() + horizon) {
        CalendarStore& store = services_.store();
        for (const DueAlarm& alarm : alarms) {
            const auto rows =
                store.instancesStartingFrom(alarm.instanceStart, alarm.instanceStart + milliseconds{1});
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const EventInstance& instance) {
                return instance.eventId == alarm.eventId && instance.hasAlarm;
            });
            if (row == rows.end()) {
                return false;
            }
            const PendingAlarm pendingAlarm{*row, *snoozeUntil, alarm.location};
            // After the waiting ones of the same time, as a reschedule orders them.
            const auto at = std::upper_bound(
                scheduled_.begin(), scheduled_.end(), *snoozeUntil,
                [](Instant fire, const ScheduledAlarm& waiting) { return fire < waiting.fire; });
            scheduled_.insert(at, {*snoozeUntil, notification(pendingAlarm)});
        }
        if (scheduled_.size() > maxScheduled) {
            scheduled_.resize(maxScheduled);
        }
    }
    // The due list loses the answered occurrences and nothing else: every other alarm's state
    // is as it was.
    std::vector<DueAlarm> due = due_.list();
    std::erase_if(due, [&](const DueAlarm& alarm) {
        return occurrences.contains({alarm.eventId, alarm.instanceStart});
    });
    if (due.size() != due_.list().size()) {
        due_.set(std::move(due));
    }
    armTimer();
    return true;
}

void AlarmScheduler::snooze(const DueAlarm& alarm, std::optional<int> minutes) {
    answer({alarm}, AlarmRecord::State::snoozed, snoozeEnd(minutes));
}

void AlarmScheduler::dismiss(const DueAlarm& alarm) {
    answer({alarm}, AlarmRecord::State::dismissed, std::nullopt);
}

void AlarmScheduler::snoozeAll(std::optional<int> minutes) {
    // A copy: the reschedule at the end replaces the model's list.
    const std::vector<DueAlarm> alarms = due_.list();
    answer(alarms, AlarmRecord::State::snoozed, snoozeEnd(minutes));
}

void AlarmScheduler::dismissAll() {
    const std::vector<DueAlarm> alarms = due_.list();
    answer(alarms, AlarmRecord::State::dismissed, std::nullopt);
}

void AlarmScheduler::handleAction(const std::string& id, const std::string& action) {
    // Only answers to notifications posted here: anything else on the bus could name any
    // event and have it dismissed.
    if (posted_.erase(id) == 0) {
        return;
    }
    const auto parsed = parseRequestId(id);
    if (!parsed) {
        return;
    }
    const DueAlarm alarm{parsed->first, parsed->second, services_.now(), {}, {}};
    if (action == NotificationCenter::snoozeAction) {
        snooze(alarm);
        return;
    }
    if (action == NotificationCenter::dismissAction) {
        dismiss(alarm);
        return;
    }
    dismiss(alarm);
    if (auto event = services_.store().event(alarm.eventId); event && windows_.showEditor) {
        windows_.showEditor(*event, alarm.instanceStart);
    }
}

} // namespace harbinet
