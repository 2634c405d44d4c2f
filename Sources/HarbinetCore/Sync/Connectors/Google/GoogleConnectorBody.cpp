// A local event as the JSON body of an insert or patch, and the id of one occurrence of a
// series. The body is the mapping's inverse wherever both have a field: all-day dates (the end
// date names the day after the last day), alarm minutes, free/busy, privacy, categories and the
// completed flag. Keys are written even when their value is empty, so a patch also clears what
// the user cleared.
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Contract/ChangedFields.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/InternetDateTime.h"

#include <array>
#include <cstdio>
#include <date/date.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using changedFields::fieldSet;

// The event fields each member of the body carries, for events.patch. An all-day flag turned
// changes what the alarm minutes count from, so a new timing sends the reminders again. A timed
// series' recurrence also goes with a new start (changedPart).
const std::array<changedFields::FieldSource, 9> changedSources{{
    {"summary", fieldSet({EventField::subject})},
    {"description", fieldSet({EventField::note})},
    {"location", fieldSet({EventField::location})},
    {"start", fieldSet({EventField::timing})},
    {"end", fieldSet({EventField::timing})},
    {"recurrence", fieldSet({EventField::recurrence, EventField::exceptionDates})},
    {"reminders", fieldSet({EventField::alarm, EventField::timing})},
    {"transparency", fieldSet({EventField::busyStatus})},
    {"visibility", fieldSet({EventField::privacy})},
}};

// The private extended properties: events.patch merges that object key by key, so each goes
// only when its field changed.
const std::array<changedFields::FieldSource, 2> privateSources{{
    {"hbtCategories", fieldSet({EventField::categories})},
    {"hbtCompleted", fieldSet({EventField::completed})},
}};

// "2026-03-10".
std::string dateText(DayKey day) {
    return fullDateText(day);
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) {
            out += separator;
        }
        out += part;
    }
    return out;
}

// The EXDATE line of the days in `days`. RFC 5545 section 3.8.5.1: an exception date removes
// the occurrence whose start it equals, so a timed series names each occurrence's local start
// in the series' zone (a DATE value would match no occurrence and the day would come back);
// an all-day series names dates.
std::string exceptionLine(const CalendarEvent& event, const std::vector<std::string>& days,
                          const std::string& zone) {
    if (event.allDay) {
        return "EXDATE;VALUE=DATE:" + joined(days, ',');
    }
    const auto named = Calendar::named(zone);
    const LocalDateTime start = named ? named->split(event.start) : Calendar::utc().split(event.start);
    char time[16];
    std::snprintf(time, sizeof time, "T%02d%02d%02d%s", start.hour, start.minute, start.second,
                  named ? "" : "Z");
    std::vector<std::string> starts;
    starts.reserve(days.size());
    for (const auto& day : days) {
        starts.push_back(day + time);
    }
    return (named ? "EXDATE;TZID=" + named->zoneId() + ":" : std::string("EXDATE:")) + joined(starts, ',');
}

Json recurrenceLines(const CalendarEvent& event, const std::set<std::string>& exceptionDays,
                     const std::string& zone) {
    Json lines = Json::array();
    if (!event.rrule.empty()) {
        lines.push_back("RRULE:" + event.rrule);
        std::vector<std::string> kept;
        for (const auto& day : event.exceptionDates) {
            if (!exceptionDays.contains(day)) {
                kept.push_back(day);
            }
        }
        if (!kept.empty()) {
            lines.push_back(exceptionLine(event, kept, zone));
        }
    }
    if (!event.customDates.empty()) {
        lines.push_back("RDATE;VALUE=DATE:" + joined(event.customDates, ','));
    }
    return lines;
}

// The stored all-day alarm counts minutes after local midnight of the first day; the service
// counts minutes before it.
Json reminders(const CalendarEvent& event) {
    Json overrides = Json::array();
    if (event.alarmMins >= 0) {
        int minutes = event.alarmMins;
        if (event.allDay) {
            const int rest = event.alarmMins % 1440;
            minutes = rest != 0 ? 1440 - rest : 0;
        }
        overrides.push_back({{"method", "popup"}, {"minutes", minutes}});
    }
    return {{"useDefault", false}, {"overrides", overrides}};
}

} // namespace

std::string GoogleConnector::dateTimeText(Instant t) {
    return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
}

Json GoogleConnector::body(const CalendarEvent& event, const std::optional<std::string>& masterExternalId,
                           const std::set<std::string>& exceptionDays, const std::string& userZone) {
    Json body = Json::object();
    body["summary"] = event.subject;
    body["description"] = event.note;
    body["location"] = event.location;
    const std::string& zone = event.eventTZ.empty() ? userZone : event.eventTZ;
    if (event.allDay) {
        body["start"] = {{"date", dateText(DayKey::utc(event.start))}};
        body["end"] = {{"date", dateText(DayKey::utc(event.end).adding(1))}};
    } else {
        body["start"] = {{"dateTime", dateTimeText(event.start)}, {"timeZone", zone}};
        body["end"] = {{"dateTime", dateTimeText(event.end)}, {"timeZone", zone}};
    }
    if (!masterExternalId) {
        body["recurrence"] = recurrenceLines(event, exceptionDays, zone);
    }
    body["reminders"] = reminders(event);
    body["transparency"] = event.busyStatus == 0 ? "transparent" : "opaque";
    body["visibility"] = event.isPrivate ? "private" : "default";
    body["extendedProperties"] = {
        {"private",
         {{"hbtCategories", joined(event.categories, '\t')}, {"hbtCompleted", event.completed ? "1" : "0"}}}};
    return body;
}

Json GoogleConnector::changedPart(const Json& body, const EventFields& fields) {
    Json part = changedFields::onlyChanged(body, changedSources, fields);
    // A timed series names its exception dates by their local start times, so a new start
    // writes the lines again.
    const bool repeats = body.contains("recurrence") && !body.at("recurrence").empty();
    if (repeats && eventFields::has(fields, EventField::timing)) {
        part["recurrence"] = body.at("recurrence");
    }
    if (body.contains("extendedProperties")) {
        Json properties =
            changedFields::onlyChanged(body.at("extendedProperties").at("private"), privateSources, fields);
        if (!properties.empty()) {
            part["extendedProperties"] = {{"private", std::move(properties)}};
        }
    }
    return part;
}

std::string GoogleConnector::instanceId(const std::string& master, Instant original, bool allDay) {
    if (allDay) {
        return master + "_" + DayKey::utc(original).text();
    }
    return master + "_" + date::format("%Y%m%dT%H%M%SZ", std::chrono::floor<std::chrono::seconds>(original));
}

} // namespace harbinet
