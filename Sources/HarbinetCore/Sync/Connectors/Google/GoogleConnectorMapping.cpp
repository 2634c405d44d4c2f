// One item of Google's event lists as a local event.
//
// Items are read leniently: a value of another JSON type than expected counts as missing.
// All-day events arrive as dates whose end names the day after the last day, and are stored
// from 12:00 UTC of the first day to 12:00 UTC of the last. Recurrence arrives as RFC 5545
// lines; EXDATE and RDATE values become day keys, a UTC date-time read in the event's own zone
// so an exception just after midnight UTC lands on the local day it removes. Categories and
// the completed flag travel in the event's private extended properties, which this
// application alone writes.
#include "Recurrence/RRule.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Connectors/Google/GoogleJson.h"
#include "Util/ColorHex.h"
#include "Util/DayKey.h"
#include "Util/InternetDateTime.h"
#include "Util/JsonField.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <date/date.h>
#include <limits>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using googleJson::arrayAt;
using googleJson::idAt;
using googleJson::objectAt;
using googleJson::textAt;

std::string withoutHyphens(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '-') {
            out += c;
        }
    }
    return out;
}

// The "date" member as a day that exists. A key such as 2013-25-60 would otherwise run on into
// a later month when its days are counted, yet compare as the earlier number, so an all-day
// event could end before it starts.
std::optional<DayKey> dateAt(const Json& object) {
    const auto* date = textAt(object, "date");
    const auto day = date != nullptr ? DayKey::parse(withoutHyphens(*date)) : std::nullopt;
    if (!day || DayKey::fromDays(day->days()) != *day) {
        return std::nullopt;
    }
    return day;
}

// The day of "originalStartTime": its date as written, or its date-time's day in the zone it
// names (else the user's).
std::optional<DayKey> occurrenceDay(const Json& original, const Calendar& user) {
    if (textAt(original, "date") != nullptr) {
        return dateAt(original);
    }
    const auto* dateTime = textAt(original, "dateTime");
    const auto instant = dateTime != nullptr ? GoogleConnector::parseDateTime(*dateTime) : std::nullopt;
    if (!instant) {
        return std::nullopt;
    }
    const auto* zone = textAt(original, "timeZone");
    return DayKey::from(*instant, zone != nullptr ? Calendar::namedOr(*zone, user) : user);
}

// Sets the all-day flag, start, end and zones from "start" and "end"; returns the zone that
// day values of the recurrence lines are read in, or none when the start does not read.
std::optional<Calendar> readTimes(const Json& item, CalendarEvent& event, const Calendar& user) {
    const Json& start = objectAt(item, "start");
    const Json& end = objectAt(item, "end");
    if (const auto firstDay = dateAt(start)) {
        const DayKey endDate = dateAt(end).value_or(firstDay->adding(1));
        const DayKey lastDay = std::max(*firstDay, endDate.adding(-1)); // the end date is exclusive
        event.allDay = true;
        event.start = firstDay->noonUTC();
        event.end = lastDay.noonUTC();
        event.rruleTZ = "UTC";
        return Calendar::utc();
    }
    const auto* startText = textAt(start, "dateTime");
    const auto startAt = startText != nullptr ? GoogleConnector::parseDateTime(*startText) : std::nullopt;
    if (!startAt) {
        return std::nullopt;
    }
    const auto* endText = textAt(end, "dateTime");
    const auto endAt = endText != nullptr ? GoogleConnector::parseDateTime(*endText) : std::nullopt;
    event.start = *startAt;
    event.end = std::max(endAt.value_or(*startAt), *startAt);
    const auto* zone = textAt(start, "timeZone");
    event.eventTZ = zone != nullptr && !zone->empty() ? *zone : user.zoneId();
    event.rruleTZ = event.eventTZ;
    return Calendar::namedOr(event.eventTZ, user);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The day texts of an EXDATE or RDATE line.
std::vector<std::string> dayTexts(std::string_view line, const Calendar& zone) {
    std::string_view value = line;
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        value = colon + 1 < line.size() ? line.substr(colon + 1) : line.substr(0, colon);
    }
    std::vector<std::string> days;
    while (!value.empty()) {
        const auto comma = value.find(',');
        const std::string_view piece = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
        std::string digits;
        for (const char c : piece) {
            if (c >= '0' && c <= '9') {
                digits += c;
            }
        }
        if (digits.size() < 8) {
            continue;
        }
        if (piece.back() == 'Z') {
            if (const auto instant = rrule::untilInstant(piece, Calendar::utc())) {
                days.push_back(DayKey::from(*instant, zone).text());
                continue;
            }
        }
        days.push_back(digits.substr(0, 8)); // a date, or a local date-time's own date
    }
    return days;
}

void readRecurrence(const Json& item, CalendarEvent& event, const Calendar& zone) {
    for (const auto& entry : arrayAt(item, "recurrence")) {
        if (!entry.is_string()) {
            continue;
        }
        const auto& line = entry.get_ref<const std::string&>();
        std::string upper = line;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (startsWith(upper, "RRULE:")) {
            event.rrule = line.substr(6);
        } else if (startsWith(upper, "EXDATE")) {
            const auto days = dayTexts(line, zone);
            event.exceptionDates.insert(event.exceptionDates.end(), days.begin(), days.end());
        } else if (startsWith(upper, "RDATE")) {
            const auto days = dayTexts(line, zone);
            event.customDates.insert(event.customDates.end(), days.begin(), days.end());
        }
    }
}

// All-day alarms are stored as minutes after local midnight of the first day; the service
// counts minutes before midnight, so 900 minutes before is 15:00 the day before, 540 after.
void readAlarm(const Json& item, CalendarEvent& event) {
    const auto remindersIt = item.find("reminders");
    if (remindersIt == item.end() || !remindersIt->is_object()) {
        return;
    }
    const Json& reminders = *remindersIt;
    std::optional<int> smallest;
    for (const auto& entry : arrayAt(reminders, "overrides")) {
        if (!entry.is_object()) {
            continue;
        }
        if (const auto minutes = jsonField<int>(entry, "minutes")) {
            smallest = smallest ? std::min(*smallest, *minutes) : *minutes;
        }
    }
    if (smallest) {
        if (event.allDay) {
            const int rest = *smallest % 1440; // the sign of the minutes, as in the stored form
            event.alarmMins = rest > 0 ? 1440 - rest : -rest;
        } else {
            event.alarmMins = *smallest;
        }
    } else if (!event.allDay && jsonField<bool>(reminders, "useDefault").value_or(false)) {
        event.alarmMins = 10;
    }
}

void readPrivateProperties(const Json& item, CalendarEvent& event) {
    const auto propertiesIt = item.find("extendedProperties");
    if (propertiesIt == item.end() || !propertiesIt->is_object()) {
        return;
    }
    const auto privateIt = propertiesIt->find("private");
    if (privateIt == propertiesIt->end() || !privateIt->is_object()) {
        return;
    }
    if (const auto* categories = textAt(*privateIt, "hbtCategories")) {
        std::string_view rest = *categories;
        while (!rest.empty()) {
            const auto tab = rest.find('\t');
            const std::string_view name = rest.substr(0, tab);
            rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
            if (!name.empty()) {
                event.categories.emplace_back(name);
            }
        }
    }
    const auto* completed = textAt(*privateIt, "hbtCompleted");
    event.completed = completed != nullptr && *completed == "1";
}

std::optional<Argb> eventColor(const Json& item) {
    const auto* id = textAt(item, "colorId");
    if (id == nullptr) {
        return std::nullopt;
    }
    for (const auto& [colorId, hex] : GoogleConnector::eventColors) {
        if (colorId == *id) {
            return colorHex::argb(hex);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Instant> GoogleConnector::parseDateTime(std::string_view text) {
    return parseInternetDateTime(text);
}

std::optional<RemoteEvent> GoogleConnector::remoteEvent(const Json& item, const std::string& calendarId,
                                                        Instant now, const Calendar& user) {
    if (!item.is_object()) {
        return std::nullopt;
    }
    const auto id = idAt(item, "id");
    if (!id) {
        return std::nullopt;
    }
    const auto* updated = textAt(item, "updated");
    const auto modified = updated != nullptr ? parseDateTime(*updated) : std::nullopt;

    CalendarEvent event;
    if (const auto* summary = textAt(item, "summary")) {
        event.subject = *summary;
    }
    event.start = now;
    event.end = now;
    event.modifiedPC = now;
    event.createDate = now;
    event.externalId = *id;
    event.calendarRemoteId = calendarId;
    if (const auto* etag = textAt(item, "etag")) {
        event.etag = *etag;
    }

    const auto series = idAt(item, "recurringEventId");
    const auto day = occurrenceDay(objectAt(item, "originalStartTime"), user);
    const auto* status = textAt(item, "status");
    if (status != nullptr && *status == "cancelled") {
        if (series && day) {
            // The event keeps the occurrence's own id, so a detached copy of it goes too.
            RemoteEvent change(std::move(event), std::nullopt, modified, false);
            change.cancelledInstance = RemoteEvent::CancelledInstance{*series, *day};
            return change;
        }
        return RemoteEvent(std::move(event), std::nullopt, modified, true);
    }

    if (const auto* description = textAt(item, "description")) {
        event.note = *description;
    }
    if (const auto* location = textAt(item, "location")) {
        event.location = *location;
    }
    const auto zone = readTimes(item, event, user);
    if (!zone) {
        return std::nullopt;
    }
    readRecurrence(item, event, *zone);
    readAlarm(item, event);
    const auto* transparency = textAt(item, "transparency");
    event.busyStatus = transparency != nullptr && *transparency == "transparent" ? 0 : 2;
    const auto* visibility = textAt(item, "visibility");
    event.isPrivate = visibility != nullptr && (*visibility == "private" || *visibility == "confidential");
    event.colorInt = eventColor(item);
    readPrivateProperties(item, event);

    if (series && day) {
        event.originalInstanceDate = event.allDay ? day->noonUTC() : day->startIn(*zone);
    }
    return RemoteEvent(std::move(event), series, modified, false);
}

} // namespace harbinet
