// Expansion of events and holidays into index instances.
//
// One pass over the events decides visibility and collects the series masters, a second
// collects the days that detached occurrences take from their series, and a third expands
// each visible event through the recurrence expander and hands its occurrences on. Holidays
// follow, each dropped when a user occurrence on its day has a subject that normalises to one
// of the holiday's names. Every lookup is hashed, so the cost grows with the number of events
// plus the number of occurrences in the window.
//
// Holiday hiding only ever asks about the days that carry a holiday, so subjects are
// normalised (an ICU round trip) only for events with an occurrence on such a day, and once
// per event, not once per occurrence.
#include "Instances/InstanceBuilder.h"

#include "Recurrence/RRule.h"
#include "Recurrence/RecurrenceExpander.h"

#include <algorithm>
#include <chrono>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace harbinet::instanceBuilder {
namespace {

constexpr std::string_view holidaySourceId = "holidays";
constexpr auto oneDay = std::chrono::seconds{86400};

// Zones by identifier, looked up once per build: most events of a calendar share one zone.
class ZoneCache {
public:
    ZoneCache() : current_(Calendar::current()) {}

    Calendar zoneOf(const CalendarEvent& event) {
        if (event.allDay) {
            return Calendar::utc();
        }
        for (const std::string* id : {&event.rruleTZ, &event.eventTZ}) {
            if (id->empty() || *id == "UTC") {
                continue;
            }
            auto found = zones_.find(*id);
            if (found == zones_.end()) {
                found = zones_.emplace(*id, Calendar::named(*id)).first;
            }
            if (found->second) {
                return *found->second;
            }
        }
        return current_;
    }

private:
    Calendar current_;
    std::unordered_map<std::string, std::optional<Calendar>> zones_;
};

void appendCalendarKey(std::string& out, std::string_view sourceId, std::string_view remoteId) {
    out.clear();
    out.append(sourceId);
    out.push_back('|');
    out.append(remoteId);
}

std::optional<Argb> colorOf(const CalendarEvent& event, const std::string& key,
                            const ColorMap& categoryColors, const ColorMap& calendarColors) {
    if (event.colorInt) {
        return event.colorInt;
    }
    if (!event.categories.empty()) {
        if (const auto found = categoryColors.find(categoryKey(event.categories.front()));
            found != categoryColors.end()) {
            return found->second;
        }
    }
    if (const auto found = calendarColors.find(key); found != calendarColors.end()) {
        return found->second;
    }
    return std::nullopt;
}

// Day texts that read as day keys; others are skipped.
void appendDays(std::vector<DayKey>& out, const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        if (const auto day = DayKey::parse(text)) {
            out.push_back(*day);
        }
    }
}

} // namespace

EventInstance InstanceRow::toInstance() const {
    EventInstance out;
    out.eventId = eventId;
    out.start = start;
    out.end = end;
    out.displayDay = displayDay;
    out.isAllDay = isAllDay;
    out.subject = subject;
    out.location = location;
    out.colorInt = colorInt;
    out.emoji = emoji;
    out.categories.assign(categories.begin(), categories.end());
    out.isHoliday = isHoliday;
    out.isPrivate = isPrivate;
    out.completed = completed;
    out.sourceId = sourceId;
    out.hasAlarm = hasAlarm;
    out.isRecurring = isRecurring;
    out.activityType = activityType;
    out.contacts = contacts;
    return out;
}

std::string calendarKey(std::string_view sourceId, std::string_view remoteId) {
    std::string key;
    appendCalendarKey(key, sourceId, remoteId);
    return key;
}

std::string categoryKey(std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        // The Unicode lower-case mapping of ASCII letters is the ASCII one; this skips ICU for
        // the common case.
        std::string out(name);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

Calendar timeZone(const CalendarEvent& event) {
    return ZoneCache{}.zoneOf(event);
}

void forEachInstance(const std::vector<CalendarEvent>& events, InstanceWindow window,
                     const Calendar& localCalendar, const KeySet& enabledSources,
                     const KeySet& excludedCalendars, const ColorMap& categoryColors,
                     const ColorMap& calendarColors, const std::vector<HolidayInstance>& holidays,
                     const EmojiFunction& emoji, const InstanceSink& sink) {
    ZoneCache zones;
    std::string key; // reused for every calendar key

    // ---- Visible events, in their given order -------------------------------------------
    std::vector<const CalendarEvent*> kept;
    if (!enabledSources.empty()) {
        kept.reserve(events.size());
        for (const auto& event : events) {
            if (!enabledSources.contains(event.sourceId)) {
                continue;
            }
            appendCalendarKey(key, event.sourceId, event.calendarRemoteId.value_or(std::string()));
            if (excludedCalendars.contains(key)) {
                continue;
            }
            kept.push_back(&event);
        }
    }

    // ---- Series masters by autoid (a later row with the same id replaces an earlier one) --
    std::unordered_map<std::int64_t, const CalendarEvent*> masters;
    for (const auto* event : kept) {
        if (!event->parentId) {
            masters[event->id()] = event;
        }
    }

    // ---- Days taken from their series by detached occurrences, deleted ones included ------
    std::unordered_map<std::int64_t, std::vector<DayKey>> takenDays;
    for (const auto* event : kept) {
        if (!event->parentId || !event->originalInstanceDate) {
            continue;
        }
        const auto parent = masters.find(*event->parentId);
        if (parent == masters.end()) {
            continue;
        }
        const Calendar parentZone = zones.zoneOf(*parent->second);
        takenDays[*event->parentId].push_back(DayKey::from(*event->originalInstanceDate, parentZone));
    }

    // ---- The days that carry a holiday, and the normalised subjects shown on them ----------
    const Instant holidaysFrom = window.start - oneDay;
    const Instant holidaysTo = window.end + oneDay;
    std::unordered_set<std::int32_t> holidayDays;
    for (const auto& holiday : holidays) {
        if (holiday.date >= holidaysFrom && holiday.date < holidaysTo) {
            holidayDays.insert(DayKey::utc(holiday.date).value);
        }
    }
    std::unordered_map<std::int32_t, std::unordered_set<std::string>> subjectsByDay;

    // ---- Expansion ------------------------------------------------------------------------
    std::vector<DayKey> exceptionDays;
    std::vector<DayKey> customDays;
    std::string emojiText;
    for (const auto* eventPointer : kept) {
        const CalendarEvent& event = *eventPointer;
        if (event.deleted) {
            continue; // a deleted child has done its work above: it hides what it replaced
        }
        const bool isChild = event.parentId.has_value();
        if (isChild) {
            const auto parent = masters.find(*event.parentId);
            if (parent == masters.end() || parent->second->deleted) {
                continue;
            }
        }

        appendCalendarKey(key, event.sourceId, event.calendarRemoteId.value_or(std::string()));
        const std::optional<Argb> color = colorOf(event, key, categoryColors, calendarColors);

        std::optional<RRule> rule;
        if (!isChild && !event.rrule.empty()) {
            rule = rrule::parse(event.rrule); // a rule that does not read makes a one-off
        }
        const Calendar zone = zones.zoneOf(event);

        exceptionDays.clear();
        customDays.clear();
        appendDays(exceptionDays, event.exceptionDates);
        if (const auto taken = takenDays.find(event.id()); taken != takenDays.end()) {
            exceptionDays.insert(exceptionDays.end(), taken->second.begin(), taken->second.end());
        }
        if (!isChild) {
            appendDays(customDays, event.customDates);
        }
        if (!rule && customDays.empty()) {
            // Exception days never hide a one-off event or a detached occurrence.
            exceptionDays.clear();
        }

        const auto length = std::max(event.end - event.start, Instant::duration::zero());
        const double durationSeconds = static_cast<double>(length.count()) / 1000.0;

        const auto occurrences =
            recurrenceExpander::occurrences(rule, event.start, durationSeconds, event.allDay, zone,
                                            exceptionDays, customDays, window.start, window.end);
        emojiText = emoji ? emoji(event.subject, event.activityType) : std::string();

        InstanceRow row;
        row.eventId = event.id();
        row.isAllDay = event.allDay;
        row.subject = event.subject;
        row.location = event.location;
        row.colorInt = color;
        row.emoji = emojiText;
        row.categories = event.categories;
        row.isPrivate = event.isPrivate;
        row.completed = event.completed;
        row.sourceId = event.sourceId;
        row.hasAlarm = event.alarmMins >= 0;
        row.isRecurring = !event.rrule.empty() || !event.customDates.empty() || isChild;
        row.activityType = event.activityType;
        row.contacts = event.contacts;

        std::optional<std::string> normalizedSubject; // made on first need
        for (const auto& occurrence : occurrences) {
            row.start = occurrence.start;
            row.end = occurrence.start + length;
            row.displayDay = event.allDay ? occurrence.dayKey : DayKey::from(occurrence.start, localCalendar);
            if (holidayDays.contains(row.displayDay.value)) {
                if (!normalizedSubject) {
                    normalizedSubject = HolidayInstance::normalize(event.subject);
                }
                subjectsByDay[row.displayDay.value].insert(*normalizedSubject);
            }
            sink(row);
        }
    }

    // ---- Holidays not covered by a user event of the same name on the same day -------------
    for (const auto& holiday : holidays) {
        if (holiday.date < holidaysFrom || holiday.date >= holidaysTo) {
            continue;
        }
        const DayKey day = DayKey::utc(holiday.date);
        if (const auto subjects = subjectsByDay.find(day.value); subjects != subjectsByDay.end()) {
            const bool covered =
                std::any_of(holiday.matchNames.begin(), holiday.matchNames.end(),
                            [&](const std::string& name) { return subjects->second.contains(name); });
            if (covered) {
                continue;
            }
        }
        InstanceRow row;
        row.start = holiday.date;
        row.end = holiday.date;
        row.displayDay = day;
        row.isAllDay = true;
        row.subject = holiday.subject;
        row.emoji = holiday.emoji;
        row.isHoliday = true;
        row.sourceId = holidaySourceId;
        sink(row);
    }
}

std::vector<EventInstance> build(const std::vector<CalendarEvent>& events, InstanceWindow window,
                                 const Calendar& localCalendar, const KeySet& enabledSources,
                                 const KeySet& excludedCalendars, const ColorMap& categoryColors,
                                 const ColorMap& calendarColors, const std::vector<HolidayInstance>& holidays,
                                 const EmojiFunction& emoji) {
    std::vector<EventInstance> instances;
    forEachInstance(events, window, localCalendar, enabledSources, excludedCalendars, categoryColors,
                    calendarColors, holidays, emoji,
                    [&instances](const InstanceRow& row) { instances.push_back(row.toInstance()); });
    return instances;
}

} // namespace harbinet::instanceBuilder
