// The fields of an event that a person edits, as units a sync can compare, merge and send one
// by one.
//
// A two-way sync keeps, for every synced event, the copy both sides last agreed on (its base).
// A field that differs between the base and the local row was changed here; one that differs
// between the base and the service's copy was changed there. So the merge takes each side's
// changes field by field, and a connector whose service updates only the fields a request
// names sends just the fields changed since the base: a field the user did not touch is never
// sent, so an edit of the title cannot rewrite the service's duration, body or zone.
//
// Some fields travel together because the services keep them together: the timing (all-day
// flag, start, end and the event's own zone: a start without its end or zone is read wrongly)
// and the recurrence (rule, its zone and the added days). The bookkeeping fields (ids, stamps,
// version tags, flags of the sync, a detached occurrence's link to its series) are never
// compared: they belong to the store and the sync, not to the person.
#pragma once

#include "Records/CalendarEvent.h"

#include <bitset>
#include <cstddef>
#include <string_view>

namespace harbinet {

enum class EventField : std::size_t {
    subject,
    note,
    location,
    categories,
    timing, // allDay, start, end, eventTZ
    alarm,
    recurrence, // rrule, rruleTZ, customDates
    exceptionDates,
    privacy,
    completed,
    busyStatus,
    color,
    activityType,
    contacts,
    calendar, // calendarRemoteId: the service's calendar the event lives in
    count
};

using EventFields = std::bitset<static_cast<std::size_t>(EventField::count)>;

namespace eventFields {

constexpr std::size_t bit(EventField field) {
    return static_cast<std::size_t>(field);
}

// Every field.
EventFields all();
// The fields in which `a` and `b` differ.
EventFields differing(const CalendarEvent& a, const CalendarEvent& b);
// Whether `fields` holds `field`.
inline bool has(const EventFields& fields, EventField field) {
    return fields.test(bit(field));
}
// Copies one field from `from` into `to`.
void copy(EventField field, const CalendarEvent& from, CalendarEvent& to);
// A short English name of the field, for logs.
std::string_view name(EventField field);

// What a connector sends for an update of `event`: the fields changed since `base` (the copy
// both sides agreed on), or every field when there is no base (an event synced before bases
// were kept, whose service copy is unknown here).
EventFields toSend(const CalendarEvent& event, const CalendarEvent* base);

} // namespace eventFields
} // namespace harbinet
