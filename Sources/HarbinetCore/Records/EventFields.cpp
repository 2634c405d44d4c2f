// The field table: how each unit of EventFields.h is compared and copied, in one place.
#include "Records/EventFields.h"

#include <array>

namespace harbinet::eventFields {
namespace {

using E = CalendarEvent;

struct FieldRule {
    EventField field;
    std::string_view name;
    bool (*equal)(const E&, const E&);
    void (*copy)(const E&, E&);
};

// One row per field, in the enum's order (checked below).
constexpr std::array<FieldRule, bit(EventField::count)> rules{{
    {EventField::subject, "subject", [](const E& a, const E& b) { return a.subject == b.subject; },
     [](const E& from, E& to) { to.subject = from.subject; }},
    {EventField::note, "note", [](const E& a, const E& b) { return a.note == b.note; },
     [](const E& from, E& to) { to.note = from.note; }},
    {EventField::location, "location", [](const E& a, const E& b) { return a.location == b.location; },
     [](const E& from, E& to) { to.location = from.location; }},
    {EventField::categories, "categories", [](const E& a, const E& b) { return a.categories == b.categories; },
     [](const E& from, E& to) { to.categories = from.categories; }},
    {EventField::timing, "timing",
     [](const E& a, const E& b) {
         return a.allDay == b.allDay && a.start == b.start && a.end == b.end && a.eventTZ == b.eventTZ;
     },
     [](const E& from, E& to) {
         to.allDay = from.allDay;
         to.start = from.start;
         to.end = from.end;
         to.eventTZ = from.eventTZ;
     }},
    {EventField::alarm, "alarm", [](const E& a, const E& b) { return a.alarmMins == b.alarmMins; },
     [](const E& from, E& to) { to.alarmMins = from.alarmMins; }},
    {EventField::recurrence, "recurrence",
     [](const E& a, const E& b) {
         return a.rrule == b.rrule && a.rruleTZ == b.rruleTZ && a.customDates == b.customDates;
     },
     [](const E& from, E& to) {
         to.rrule = from.rrule;
         to.rruleTZ = from.rruleTZ;
         to.customDates = from.customDates;
     }},
    {EventField::exceptionDates, "exception dates",
     [](const E& a, const E& b) { return a.exceptionDates == b.exceptionDates; },
     [](const E& from, E& to) { to.exceptionDates = from.exceptionDates; }},
    {EventField::privacy, "privacy", [](const E& a, const E& b) { return a.isPrivate == b.isPrivate; },
     [](const E& from, E& to) { to.isPrivate = from.isPrivate; }},
    {EventField::completed, "completed", [](const E& a, const E& b) { return a.completed == b.completed; },
     [](const E& from, E& to) { to.completed = from.completed; }},
    {EventField::busyStatus, "busy status", [](const E& a, const E& b) { return a.busyStatus == b.busyStatus; },
     [](const E& from, E& to) { to.busyStatus = from.busyStatus; }},
    {EventField::color, "colour", [](const E& a, const E& b) { return a.colorInt == b.colorInt; },
     [](const E& from, E& to) { to.colorInt = from.colorInt; }},
    {EventField::activityType, "activity type",
     [](const E& a, const E& b) { return a.activityType == b.activityType; },
     [](const E& from, E& to) { to.activityType = from.activityType; }},
    {EventField::contacts, "contacts", [](const E& a, const E& b) { return a.contacts == b.contacts; },
     [](const E& from, E& to) { to.contacts = from.contacts; }},
    {EventField::calendar, "calendar",
     [](const E& a, const E& b) { return a.calendarRemoteId == b.calendarRemoteId; },
     [](const E& from, E& to) { to.calendarRemoteId = from.calendarRemoteId; }},
}};

constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (bit(rules[i].field) != i) {
            return false;
        }
    }
    return true;
}
static_assert(inEnumOrder(), "one rule per field, in the order of EventField");

} // namespace

EventFields all() {
    return EventFields{}.set();
}

EventFields differing(const CalendarEvent& a, const CalendarEvent& b) {
    EventFields fields;
    for (const auto& rule : rules) {
        if (!rule.equal(a, b)) {
            fields.set(bit(rule.field));
        }
    }
    return fields;
}

void copy(EventField field, const CalendarEvent& from, CalendarEvent& to) {
    rules.at(bit(field)).copy(from, to);
}

std::string_view name(EventField field) {
    return rules.at(bit(field)).name;
}

EventFields toSend(const CalendarEvent& event, const CalendarEvent* base) {
    return base ? differing(*base, event) : all();
}

} // namespace harbinet::eventFields
