// The connector of Apple Calendar sources, over the operating system's calendar store.
#include "Sync/Connectors/EventKit/EventKitConnector.h"

#include "Sync/Contract/SyncError.h"
#include "Util/DayKey.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Span = SystemEventStore::Span;

std::optional<SystemCalendar> calendarWithId(const std::vector<SystemCalendar>& calendars,
                                             const std::optional<std::string>& identifier) {
    if (!identifier) {
        return std::nullopt;
    }
    const auto it = std::find_if(calendars.begin(), calendars.end(),
                                 [&](const SystemCalendar& c) { return c.identifier == *identifier; });
    return it != calendars.end() ? std::optional<SystemCalendar>(*it) : std::nullopt;
}

int busyStatus(SystemEvent::Availability availability) {
    switch (availability) {
    case SystemEvent::Availability::free:
        return 0;
    case SystemEvent::Availability::tentative:
        return 1;
    case SystemEvent::Availability::unavailable:
        return 3;
    default:
        return 2;
    }
}

SystemEvent::Availability availability(int busyStatus) {
    switch (busyStatus) {
    case 0:
        return SystemEvent::Availability::free;
    case 1:
        return SystemEvent::Availability::tentative;
    case 3:
        return SystemEvent::Availability::unavailable;
    default:
        return SystemEvent::Availability::busy;
    }
}

// The stored alarm minutes of the first alarm: minutes before the start for a timed event, the
// minute of the day (from midnight) for an all-day one, where an alarm on an earlier day keeps
// only its time of day.
int alarmMinutes(const SystemEvent& event) {
    if (event.alarms.empty()) {
        return -1;
    }
    const double minutesBefore = std::trunc(event.alarms.front().relativeOffset / -60.0);
    // Offsets beyond a year carry no meaning for an alarm; the clamp keeps the cast defined.
    const auto m = static_cast<long long>(std::clamp(minutesBefore, -1e9, 1e9));
    if (!event.allDay) {
        return m > 0 ? static_cast<int>(m) : 0;
    }
    const long long r = m % 1440; // the sign of m, as the division truncates
    return static_cast<int>(r > 0 ? 1440 - r : -r);
}

std::string textOrEmpty(const std::optional<std::string>& text) {
    return text.value_or(std::string());
}

} // namespace

EventKitConnector::EventKitConnector(bool canWrite, std::shared_ptr<SystemEventStore> store,
                                     ConnectorEnvironment environment)
    : canWrite_(canWrite), store_(std::move(store)), environment_(std::move(environment)) {}

Calendar EventKitConnector::calendar() const {
    return environment_.userZone();
}

bool EventKitConnector::authorized() const {
    return store_->authorizationStatus() == SystemEventStore::AuthorizationStatus::fullAccess;
}

bool EventKitConnector::denied() const {
    const auto status = store_->authorizationStatus();
    return status == SystemEventStore::AuthorizationStatus::restricted ||
           status == SystemEventStore::AuthorizationStatus::denied;
}

bool EventKitConnector::requestAccess() {
    return store_->requestAccess();
}

void EventKitConnector::checkAccess() const {
    if (!authorized()) {
        throw SyncError::accessDenied(accessDeniedText);
    }
}

std::optional<Argb> EventKitConnector::colorInt(const std::vector<double>& srgbComponents) {
    if (srgbComponents.size() <= 2) {
        return std::nullopt;
    }
    // An extended-range component scales outside 0...255; it is held to the nearest byte value.
    const auto channel = [](double component) -> Argb {
        const double scaled = std::trunc(component * 255.0);
        return std::isnan(scaled) ? 0 : static_cast<Argb>(std::clamp(scaled, 0.0, 255.0));
    };
    return 0xFF000000u | (channel(srgbComponents[0]) << 16) | (channel(srgbComponents[1]) << 8) |
           channel(srgbComponents[2]);
}

std::vector<RemoteCalendar> EventKitConnector::listCalendars() {
    checkAccess();
    const auto defaultId = store_->defaultCalendarIdentifier();
    std::vector<RemoteCalendar> result;
    for (const auto& calendar : store_->calendars()) {
        RemoteCalendar remote;
        remote.remoteId = calendar.identifier;
        remote.name =
            calendar.accountTitle ? calendar.title + " (" + *calendar.accountTitle + ")" : calendar.title;
        remote.colorInt = colorInt(calendar.srgbComponents);
        remote.readOnly = !calendar.allowsContentModifications;
        remote.isDefault = defaultId && calendar.identifier == *defaultId;
        result.push_back(std::move(remote));
    }
    return result;
}

PullResult EventKitConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& included) {
    checkAccess();
    PullResult result;
    result.newState = state;
    result.isComplete = true;

    std::set<std::string> includedIds;
    for (const auto& calendar : included) {
        includedIds.insert(calendar.remoteId);
    }
    std::vector<std::string> kept;
    for (const auto& calendar : store_->calendars()) {
        if (includedIds.contains(calendar.identifier)) {
            kept.push_back(calendar.identifier);
        }
    }
    if (kept.empty()) {
        return result;
    }

    const Calendar cal = calendar();
    const Instant now = environment_.now();
    const Instant today = cal.startOfDay(now);
    const Instant windowStart = cal.addMonths(today, -2);
    const Instant windowEnd = cal.addMonths(today, 14);

    // The store is asked a year at a time. An event that spans a chunk boundary is returned by
    // both chunks and kept only from the one it starts in; the first chunk also keeps events
    // that began before the window and reach into it.
    bool first = true;
    for (Instant chunkStart = windowStart; chunkStart < windowEnd;) {
        const Instant chunkEnd = std::min(cal.addMonths(chunkStart, 12), windowEnd);
        for (const auto& event : store_->events(chunkStart, chunkEnd, kept)) {
            if (event.start >= chunkStart || first) {
                result.changes.emplace_back(map(event, cal, now), std::nullopt, event.lastModified, false);
            }
        }
        first = false;
        chunkStart = chunkEnd;
    }
    return result;
}

std::string EventKitConnector::externalId(const SystemEvent& event) {
    const Instant occurrence = event.occurrenceDate.value_or(event.start);
    // Whole seconds truncated toward zero, as integer division does.
    const auto seconds = millisSinceEpoch(occurrence) / 1000;
    return event.eventIdentifier.value_or(event.calendarItemIdentifier) + "|" + std::to_string(seconds);
}

CalendarEvent EventKitConnector::map(const SystemEvent& event, const Calendar& calendar, Instant now) {
    CalendarEvent e;
    e.subject = textOrEmpty(event.title);
    e.note = textOrEmpty(event.notes);
    e.location = textOrEmpty(event.location);
    e.allDay = event.allDay;
    if (event.allDay) {
        // The store's all-day end is the end of the last day (or the next midnight).
        const DayKey first = DayKey::from(event.start, calendar);
        const DayKey last = DayKey::from(event.end - 1s, calendar);
        e.start = first.noonUTC();
        e.end = std::max(first, last).noonUTC();
    } else {
        e.start = event.start;
        e.end = event.end;
    }
    e.alarmMins = alarmMinutes(event);
    e.originalInstanceDate = event.occurrenceDate;
    e.eventTZ = textOrEmpty(event.timeZone);
    e.busyStatus = busyStatus(event.availability);
    e.externalId = externalId(event);
    e.sourceId = "local";
    e.calendarRemoteId = event.calendarIdentifier;
    e.seriesId = event.calendarItemIdentifier;
    e.modifiedPC = now;
    e.createDate = now;
    return e;
}

SystemRecurrenceRule EventKitConnector::ekRule(const RRule& rule, const Calendar& calendar) {
    SystemRecurrenceRule ek;
    ek.frequency = rule.frequency;
    ek.interval = rule.interval;
    if (!rule.byDay.empty()) {
        ek.daysOfTheWeek.emplace();
        for (const auto& day : rule.byDay) {
            ek.daysOfTheWeek->push_back({day.weekday, day.ordinal});
        }
    }
    if (!rule.byMonthDay.empty()) {
        ek.daysOfTheMonth = rule.byMonthDay;
    }
    if (!rule.byMonth.empty()) {
        ek.monthsOfTheYear = rule.byMonth;
    }
    if (!rule.bySetPos.empty()) {
        ek.setPositions = rule.bySetPos;
    }
    if (rule.count) {
        ek.end = SystemRecurrenceRule::End{*rule.count, std::nullopt};
    } else if (rule.until) {
        if (const auto until = rrule::untilInstant(*rule.until, calendar)) {
            ek.end = SystemRecurrenceRule::End{std::nullopt, *until};
        }
    }
    return ek;
}

std::optional<SystemEvent> EventKitConnector::find(const CalendarEvent& stored) const {
    if (!stored.seriesId) {
        // A row this connector created has its external id but no series id until the next pull
        // maps it; without this lookup a second edit before that pull would create the item
        // again, and a deletion would leave it in the store (and the pull would bring it back).
        if (!stored.externalId) {
            return std::nullopt;
        }
        const auto bar = stored.externalId->rfind('|');
        const std::string itemId = stored.externalId->substr(0, bar);
        if (auto found = store_->event(itemId)) {
            return found;
        }
        return store_->calendarItem(itemId);
    }
    if (stored.originalInstanceDate) {
        const Instant wanted = *stored.originalInstanceDate;
        const Instant midnight = calendar().startOfDay(wanted);
        for (auto& event : store_->events(midnight - 86400s, midnight + 172800s, std::nullopt)) {
            const Instant occurrence = event.occurrenceDate.value_or(event.start);
            if (event.calendarItemIdentifier == *stored.seriesId &&
                std::chrono::abs(occurrence - wanted) < 1s) {
                return std::move(event);
            }
        }
    }
    return store_->calendarItem(*stored.seriesId);
}

std::vector<PushResult> EventKitConnector::push(const std::vector<CalendarEvent>& events,
                                                const Lookup& /*lookup*/, const Lookup& /*base*/) {
    if (!canWrite_) {
        throw SyncError::readOnly();
    }
    const Calendar cal = calendar();
    std::vector<PushResult> results;
    for (const auto& event : events) {
        if (auto result = pushOne(event, cal)) {
            results.push_back(std::move(*result));
        }
    }
    return results;
}

std::optional<PushResult> EventKitConnector::pushOne(const CalendarEvent& event, const Calendar& cal) {
    if (!event.autoid) {
        return std::nullopt;
    }
    PushResult result{*event.autoid, std::nullopt, std::nullopt, false, std::nullopt};
    // The app model marks a change to a whole remote series with this etag.
    const Span span = event.etag == wholeSeriesEtag ? Span::futureEvents : Span::thisEvent;
    std::optional<SystemEvent> found = find(event);

    if (event.deleted) {
        if (found) {
            try {
                store_->remove(*found, span);
            } catch (const std::exception& e) {
                result.error = e.what();
                return result;
            }
        }
        result.deleted = true;
        return result;
    }

    const auto calendars = store_->calendars();
    SystemEvent target;
    if (found) {
        target = std::move(*found);
    } else {
        target.calendarIdentifier = calendarWithId(calendars, event.calendarRemoteId)
                                        ? event.calendarRemoteId
                                        : store_->defaultCalendarIdentifier();
    }
    const auto calendar = calendarWithId(calendars, target.calendarIdentifier);
    if (!calendar || !calendar->allowsContentModifications) {
        result.error = readOnlyCalendarText;
        return result;
    }

    target.title = event.subject;
    target.location = event.location;
    target.notes = event.note;
    target.allDay = event.allDay;
    if (event.allDay) {
        target.start = DayKey::utc(event.start).startIn(cal);
        target.end = DayKey::utc(event.end).startIn(cal);
    } else {
        target.start = event.start;
        target.end = event.end;
    }
    target.alarms.clear();
    if (event.alarmMins >= 0) {
        const double seconds = event.alarmMins * 60.0;
        target.alarms.push_back({event.allDay ? seconds : -seconds});
    }
    target.availability = availability(event.busyStatus);
    // Only an event that was never in the store gets a rule; an existing item's recurrence is
    // left as the store has it.
    if (!event.externalId && !event.rrule.empty()) {
        if (const auto rule = rrule::parse(event.rrule)) {
            target.recurrenceRules = {ekRule(*rule, cal)};
        }
    }

    try {
        store_->save(target, span);
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }
    result.externalId = externalId(target);
    return result;
}

} // namespace harbinet
