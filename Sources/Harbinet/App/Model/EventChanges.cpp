// The save, delete and move rules of events; see EventChanges.h.
#include "App/Model/EventChanges.h"

#include "Records/LocalSource.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace harbinet::eventChanges {
namespace {

constexpr bool isLocal(const CalendarEvent& event) {
    return event.sourceId == localSourceId;
}

// White space and line breaks as Unicode has them (the separators Zs, Zl and Zp, the controls
// U+0009...U+000D and NEL), in UTF-8. Matched as whole byte sequences, so a subject that is not
// valid UTF-8 keeps its bytes.
constexpr std::string_view unicodeBlanks[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// Cuts one whole blank sequence per pass, first at the front and then at the back, until neither
// end matches. Blanks between words stay, and a text made only of blanks becomes empty.
std::string trimmed(const std::string& text) {
    std::string_view rest(text);
    const auto trimOne = [&rest](bool front) {
        for (const std::string_view blank : unicodeBlanks) {
            if (front && rest.starts_with(blank)) {
                rest.remove_prefix(blank.size());
                return true;
            }
            if (!front && rest.ends_with(blank)) {
                rest.remove_suffix(blank.size());
                return true;
            }
        }
        return false;
    };
    while (trimOne(true)) {
    }
    while (trimOne(false)) {
    }
    return std::string(rest);
}

Instant noonOfUTCDay(Instant t) {
    return DayKey::utc(t).noonUTC();
}

// The key is added once, but the series is stamped as modified even when it already held the key.
void addExceptionDate(CalendarEvent& series, const std::string& key, Instant now) {
    if (std::find(series.exceptionDates.begin(), series.exceptionDates.end(), key) ==
        series.exceptionDates.end()) {
        series.exceptionDates.push_back(key);
    }
    series.dirty = !isLocal(series);
    series.modifiedPC = now;
}

} // namespace

// The parent test keeps out the detached copies planSave makes: they have no rule either and may
// carry the series id of the event they were copied from.
bool isRemoteSeriesOccurrence(const CalendarEvent& event) {
    return event.rrule.empty() && event.seriesId.has_value() && !event.parentId.has_value();
}

std::string exceptionKey(const CalendarEvent& event, Instant instanceStart, const Calendar& current) {
    if (event.allDay) {
        // All-day events sit at 12:00 UTC, so a zone at UTC+13 would read 01:00 of the next day
        // and give the wrong key.
        return DayKey::utc(instanceStart).text();
    }
    std::optional<Calendar> zone = Calendar::named(event.rruleTZ);
    if (!zone) {
        zone = Calendar::named(event.eventTZ);
    }
    // The key must name the day in the rule's own zone: an occurrence at 23:30 UTC on 5 March 2024
    // with a rule in Europe/Berlin starts there at 00:30, which gives "20240306".
    return DayKey::from(instanceStart, zone ? *zone : current).text();
}

bool occurrenceBlocked(const std::optional<CalendarEvent>& original, EditScope scope,
                       std::optional<SourceKind> originalSourceKind) {
    // An unknown source kind compares unequal here, so it does not block the change.
    return original && original->isRecurring() && scope == EditScope::thisEvent &&
           originalSourceKind == SourceKind::outlookMac;
}

SavePlan planSave(CalendarEvent edited, const std::optional<CalendarEvent>& original,
                  std::optional<Instant> instanceStart, EditScope scope, Instant now,
                  std::optional<SourceKind> originalSourceKind, const Calendar& current) {
    edited.modifiedPC = now;
    const bool local = isLocal(edited);
    edited.dirty = !local;
    edited.subject = trimmed(edited.subject);
    if (edited.allDay) {
        // All-day events are stored from 12:00 UTC of their first day to 12:00 UTC of their
        // last, and the end never lies before the start.
        const DayKey first = DayKey::utc(edited.start);
        const DayKey last = std::max(first, DayKey::utc(edited.end));
        edited.start = first.noonUTC();
        edited.end = last.noonUTC();
    }

    SavePlan plan;
    // A repeating original without an occurrence start fails this test and is saved further down
    // as a single row, rule included.
    const bool fromOccurrence =
        original && original->isRecurring() && instanceStart && !isRemoteSeriesOccurrence(*original);

    if (fromOccurrence && scope == EditScope::thisEvent) {
        plan.kind = SavePlan::Kind::occurrence;
        // Taken from the stored series, not from the edit, since the user may have changed the
        // zone or the all-day setting and the key must still match the old occurrence.
        const std::string key = exceptionKey(*original, *instanceStart, current);
        // A Google series keeps its exception dates: its connector turns the detached copy into
        // the occurrence's own change, which hides the original occurrence there.
        const bool contains = std::find(original->exceptionDates.begin(), original->exceptionDates.end(),
                                        key) != original->exceptionDates.end();
        if (originalSourceKind != SourceKind::google && !contains) {
            // Starts from the stored row so that the edits meant for one occurrence do not reach
            // the series.
            CalendarEvent series = *original;
            addExceptionDate(series, key, now);
            plan.writes.push_back(std::move(series));
        }
        CalendarEvent copy = edited;
        // Without an autoid the copy is inserted as a new row; keeping it would overwrite the
        // series. The external id and etag belong to the series as well.
        copy.autoid.reset();
        copy.externalId.reset();
        copy.etag.reset();
        copy.rrule.clear();
        copy.customDates.clear();
        copy.exceptionDates.clear();
        copy.parentId = original->autoid;
        // The occurrence's start before the edit, so the copy still tells which occurrence it
        // replaces after moving to another day.
        copy.originalInstanceDate = instanceStart;
        copy.createDate = now;
        plan.writes.push_back(std::move(copy));
        plan.event = std::move(edited);
        return plan;
    }

    if (fromOccurrence) {
        plan.kind = SavePlan::Kind::wholeSeries;
        // For a series starting 1 March 10:00, opening the 8 March occurrence and setting it to
        // 11:30 gives an offset of 90 minutes, so the series now starts 1 March 11:30 and not on 8
        // March.
        const auto offset = edited.start - *instanceStart;
        const auto duration = std::max(edited.end - edited.start, Milliseconds{0});
        CalendarEvent series = edited;
        series.autoid = original->autoid;
        series.start = original->start + offset;
        series.end = series.start + duration;
        series.exceptionDates = original->exceptionDates;
        if (series.allDay) {
            // The offset can miss noon when a timed series becomes all-day: a series start at
            // 10:00 UTC and an occurrence at 09:00 UTC after a clock change give an offset of
            // three hours and 13:00, which is set back to 12:00.
            series.start = noonOfUTCDay(series.start);
            series.end = noonOfUTCDay(series.end);
        }
        plan.writes.push_back(std::move(series));
        plan.event = std::move(edited);
        return plan;
    }

    plan.kind = SavePlan::Kind::single;
    // For a single occurrence the stored etag is put back, whatever the edited event carries.
    if (original && isRemoteSeriesOccurrence(*original)) {
        edited.etag =
            scope == EditScope::allEvents ? std::optional<std::string>(wholeSeriesEtag) : original->etag;
    }
    if (!edited.autoid) {
        edited.createDate = now;
    }
    // All-day events are kept as UTC days, so their rule must count in UTC too.
    const std::string ruleZone = edited.allDay ? std::string("UTC") : edited.eventTZ;
    if (local) {
        if (!edited.rrule.empty()) {
            edited.rruleTZ = ruleZone;
        }
    } else {
        edited.rruleTZ = edited.rrule.empty() ? std::string() : ruleZone;
    }
    // Copied here because the event is moved into the plan on the next line.
    plan.writes.push_back(edited);
    plan.event = std::move(edited);
    return plan;
}

DeletePlan planDelete(const CalendarEvent& event, std::optional<Instant> instanceStart, EditScope scope,
                      Instant now, const Calendar& current) {
    DeletePlan plan;
    // A detached copy has a parent and is soft-deleted below as a row of its own.
    if (event.isRecurring() && instanceStart && scope == EditScope::thisEvent && !event.parentId &&
        !isRemoteSeriesOccurrence(event)) {
        plan.kind = DeletePlan::Kind::exceptionDate;
        CalendarEvent series = event;
        addExceptionDate(series, exceptionKey(event, *instanceStart, current), now);
        plan.exceptionSave = std::move(series);
        plan.id = event.id();
        return plan;
    }
    // A row that was never stored leaves the plan at its defaults: nothing to do, id 0.
    if (!event.autoid) {
        return plan;
    }
    plan.kind = DeletePlan::Kind::softDelete;
    plan.id = *event.autoid;
    if (isRemoteSeriesOccurrence(event) && scope == EditScope::allEvents) {
        CalendarEvent marked = event;
        marked.etag = std::string(wholeSeriesEtag);
        plan.seriesMark = std::move(marked);
    }
    plan.clearDirtyAfter = isLocal(event);
    return plan;
}

std::optional<MovePlan> planMove(const CalendarEvent& stored, Instant instanceStart, DayKey toDay,
                                 const Calendar& current) {
    const DayKey from = stored.allDay ? DayKey::utc(instanceStart) : DayKey::from(instanceStart, current);
    const int days = DayKey::daysBetween(from, toDay);
    if (days == 0) {
        return std::nullopt;
    }
    MovePlan plan;
    plan.moved = stored;
    // The elapsed length is kept, not the end's wall-clock time: 23:00 to 03:00 moved to a night
    // that skips an hour ends at 04:00.
    const auto duration = std::max(stored.end - stored.start, Milliseconds{0});
    plan.moved.start = stored.allDay ? from.adding(days).noonUTC() : current.addDays(instanceStart, days);
    plan.moved.end = plan.moved.start + duration;
    // Other events keep the default scope and no occurrence start, which planSave treats as a
    // single save.
    if (stored.isRecurring() || isRemoteSeriesOccurrence(stored)) {
        plan.instanceStart = instanceStart;
        plan.scope = EditScope::thisEvent;
    }
    return plan;
}

Instant newEventStart(DayKey day, Instant now, const Calendar& current) {
    if (day != DayKey::from(now, current)) {
        return day.startIn(current) + newEventStartAfterMidnight;
    }
    // Walk forward minute by minute: zone offsets are whole minutes, so the first instant
    // after now whose local minute is 0 is met within an hour (two across a skipped hour),
    // and a repeated hour is met at its earlier occurrence.
    const auto onTheHour = [&current](Instant at) {
        const LocalDateTime local = current.split(at);
        return local.minute == 0 && local.second == 0;
    };
    // Starting one minute on makes the result later than now: both 10:00 and 10:20 give 11:00.
    Instant t = std::chrono::floor<std::chrono::minutes>(now) + std::chrono::minutes{1};
    for (int step = 0; step < 24 * 60; ++step, t += std::chrono::minutes{1}) {
        if (onTheHour(t)) {
            break;
        }
    }
    if (DayKey::from(t, current) == day) {
        return t;
    }
    // After the day's last whole hour has begun (23:00) the next one is tomorrow's midnight: the
    // proposal stays on the day shown, at that last hour.
    t = std::chrono::floor<std::chrono::minutes>(now);
    // Starts at the current minute, so 23:20 gives 23:00, a start that already lies in the past.
    for (int step = 0; step < 24 * 60; ++step, t -= std::chrono::minutes{1}) {
        if (onTheHour(t)) {
            return t;
        }
    }
    return day.startIn(current) + newEventStartAfterMidnight;
}

int newEventMinutes(int defaultDuration) {
    // Zero and negative values also give 5, while 6 is kept.
    return defaultDuration < 6 ? 5 : defaultDuration;
}

} // namespace harbinet::eventChanges
