// Outlook event rows and props objects; the recurrence patterns are in OutlookRecurrenceMapping.cpp.
#include "Sync/Connectors/OutlookMac/OutlookMapping.h"

#include "Util/DayKey.h"
#include "Util/InternetDateTime.h"
#include "Util/JsonField.h"
#include "Util/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <date/date.h>
#include <limits>

namespace harbinet::outlookMapping {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

const std::string* textAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::string withLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

int clampToInt(std::int64_t value) {
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

std::string dateText(Instant t) {
    return date::format("%FT%TZ", t);
}

std::optional<Instant> parseDate(std::string_view text) {
    return parseInternetDateTime(text);
}

Instant referenceStart(const CalendarEvent& event, const Calendar& user) {
    return event.allDay ? DayKey::utc(event.start).startIn(user) : event.start;
}

std::optional<CalendarEvent> event(const Json& row, const Calendar& user, Instant now) {
    if (!row.is_object()) {
        return std::nullopt;
    }
    const auto* id = textAt(row, "id");
    const auto* startText = textAt(row, "startTime");
    const auto start = startText != nullptr ? parseDate(*startText) : std::nullopt;
    if (id == nullptr || !start) {
        return std::nullopt;
    }
    const auto* endText = textAt(row, "endTime");
    const Instant end = (endText != nullptr ? parseDate(*endText) : std::nullopt).value_or(*start);

    CalendarEvent e;
    if (const auto* subject = textAt(row, "subject")) {
        e.subject = *subject;
    }
    e.start = *start;
    e.end = std::max(end, *start);
    e.modifiedPC = now;
    e.createDate = now;
    e.allDay = jsonField<bool>(row, "allDayFlag").value_or(false);
    e.externalId = *id;
    if (const auto* calendar = textAt(row, "calendar")) {
        e.calendarRemoteId = *calendar;
    }
    if (const auto* location = textAt(row, "location")) {
        e.location = *location;
    }
    if (const auto* content = textAt(row, "plainTextContent")) {
        e.note = unicodeText::trimmed(withLineFeeds(*content));
    }

    if (e.allDay) {
        // Outlook's all-day event runs from one local midnight to another; stored, it is the days
        // it covers at 12:00 UTC. The end is the one read, even when it came before the start.
        const DayKey first = DayKey::from(*start, user);
        const DayKey last = DayKey::from(end - 1s, user);
        e.start = first.noonUTC();
        e.end = std::max(first, last).noonUTC();
        e.rruleTZ = "UTC";
    } else {
        e.eventTZ = user.zoneId();
        e.rruleTZ = user.zoneId();
    }

    if (jsonField<bool>(row, "hasReminder").value_or(false)) {
        const std::int64_t minutes = jsonField<std::int64_t>(row, "reminderTime").value_or(15);
        if (e.allDay) {
            // Minutes before the day become the minute of the day the alarm rings at.
            const std::int64_t r = minutes % 1440;
            e.alarmMins = static_cast<int>(r > 0 ? 1440 - r : -r);
        } else {
            e.alarmMins = clampToInt(minutes);
        }
    }

    const auto* status = textAt(row, "freeBusyStatus");
    const std::string_view statusText = status != nullptr ? std::string_view(*status) : "busy";
    const auto found = std::find(freeBusy.begin(), freeBusy.end(), statusText);
    e.busyStatus = found != freeBusy.end() ? static_cast<int>(found - freeBusy.begin()) : 2;

    e.isPrivate = jsonField<bool>(row, "isPrivate").value_or(false);
    if (const auto it = row.find("categories");
        it != row.end() && it->is_array() &&
        std::all_of(it->begin(), it->end(), [](const Json& c) { return c.is_string(); })) {
        e.categories = it->get<std::vector<std::string>>();
    }

    if (jsonField<bool>(row, "isRecurring").value_or(false)) {
        if (const auto it = row.find("recurrence"); it != row.end() && it->is_object()) {
            e.rrule = rrule(*it, referenceStart(e, user), user);
        }
    }
    return e;
}

Json props(const CalendarEvent& event, const Calendar& user) {
    const Instant reference = referenceStart(event, user);
    const Instant start = reference;
    const Instant end = event.allDay ? DayKey::utc(event.end).adding(1).startIn(user) : event.end;

    int reminder = 0;
    if (event.alarmMins >= 0) {
        if (!event.allDay) {
            reminder = event.alarmMins;
        } else if (event.alarmMins % 1440 != 0) {
            // The minute of the day the alarm rings at becomes minutes before the day.
            reminder = 1440 - event.alarmMins % 1440;
        }
    }

    Json recurrence = nullptr;
    if (!event.rrule.empty()) {
        if (auto object = record(event.rrule, reference, user)) {
            recurrence = std::move(*object);
        }
    }

    return Json{
        {"subject", event.subject},
        {"location", event.location},
        {"plainTextContent", event.note},
        {"allDayFlag", event.allDay},
        {"startTime", dateText(start)},
        {"endTime", dateText(end)},
        {"hasReminder", event.alarmMins >= 0},
        {"reminderTime", reminder},
        {"freeBusyStatus",
         std::string(freeBusy[static_cast<std::size_t>(std::clamp(event.busyStatus, 0, 3))])},
        {"isPrivate", event.isPrivate},
        {"categories", event.categories},
        {"recurrence", std::move(recurrence)},
    };
}

} // namespace harbinet::outlookMapping
