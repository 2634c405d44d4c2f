// Reading Graph calendars, categories and calendar-view items.
#include "Sync/Connectors/Microsoft/GraphMapping.h"

#include "Sync/Connectors/Microsoft/GraphAnswer.h"
#include "Sync/Connectors/Microsoft/GraphTimeZone.h"
#include "Util/ColorHex.h"
#include "Util/DayKey.h"
#include "Util/JsonField.h"
#include "Util/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <date/date.h>
#include <limits>

namespace harbinet::graphMapping {
namespace {

using Json = nlohmann::json;

const std::string* textAt(const Json& object, const char* key) {
    return graphAnswer::text(object, key);
}

const Json* objectAt(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// Reads exactly `count` decimal digits at `at`.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A decimal integer with an optional sign and nothing else, as a category colour number.
std::optional<int> signedInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string withoutPreset(std::string text) {
    constexpr std::string_view preset = "preset";
    for (auto at = text.find(preset); at != std::string::npos; at = text.find(preset, at)) {
        text.erase(at, preset.size());
    }
    return text;
}

// All-day items run from midnight of their first day to midnight after their last, in UTC;
// stored all-day events run from noon UTC of the first day to noon UTC of the last.
void setAllDayTimes(CalendarEvent& event, Instant start, std::optional<Instant> end) {
    const DayKey first = DayKey::utc(start);
    const DayKey last = end ? DayKey::utc(*end).adding(-1) : first;
    event.start = first.noonUTC();
    event.end = std::max(first, last).noonUTC();
}

// An all-day event's alarm is a time of day (minutes after midnight of its first day), while
// Graph counts minutes before that midnight: 15 minutes before is 23:45 of the day before, read
// as 1425.
int allDayAlarm(int minutesBefore) {
    const int r = minutesBefore % 1440; // sign of minutesBefore, |r| < 1440
    return r > 0 ? 1440 - r : -r;
}

std::string noteOf(const Json& item) {
    const Json* body = objectAt(item, "body");
    if (const std::string* content = body ? textAt(*body, "content") : nullptr) {
        return unicodeText::trimmed(*content);
    }
    if (const std::string* preview = textAt(item, "bodyPreview")) {
        return unicodeText::trimmed(*preview);
    }
    return {};
}

std::vector<std::string> textsAt(const Json& object, const char* key) {
    std::vector<std::string> texts;
    if (!object.is_object()) {
        return texts;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return texts;
    }
    for (const auto& element : *it) {
        if (element.is_string()) {
            texts.push_back(element.get<std::string>());
        }
    }
    return texts;
}

} // namespace

int busyStatus(std::string_view showAsName) {
    for (const auto& [name, status] : showAs) {
        if (name == showAsName) {
            return status;
        }
    }
    return 2;
}

std::string_view showAsName(int busyStatus) {
    for (const auto& [name, status] : showAs) {
        if (status == busyStatus) {
            return name;
        }
    }
    return "busy";
}

std::optional<Instant> parseUTC(std::string_view text) {
    text = text.substr(0, text.find('.'));
    if (text.empty()) {
        return std::nullopt;
    }
    std::string full(text);
    if (full.back() != 'Z') {
        full += 'Z';
    }
    // yyyy-MM-ddTHH:mm:ssZ, exactly.
    if (full.size() != 20 || full[4] != '-' || full[7] != '-' || full[10] != 'T' || full[13] != ':' ||
        full[16] != ':') {
        return std::nullopt;
    }
    const auto year = digitsAt(full, 0, 4);
    const auto month = digitsAt(full, 5, 2);
    const auto day = digitsAt(full, 8, 2);
    const auto hour = digitsAt(full, 11, 2);
    const auto minute = digitsAt(full, 14, 2);
    const auto second = digitsAt(full, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }
    const date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
                                   date::day{static_cast<unsigned>(*day)}};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return Instant{date::sys_days{ymd} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
                   std::chrono::seconds{*second}};
}

std::optional<RemoteCalendar> calendar(const Json& item) {
    const std::string* id = textAt(item, "id");
    if (id == nullptr || id->empty()) {
        return std::nullopt;
    }
    std::string colorText;
    if (const std::string* hex = textAt(item, "hexColor"); hex != nullptr && !hex->empty()) {
        colorText = *hex;
    } else {
        const std::string* name = textAt(item, "color");
        const std::string_view wanted = name ? std::string_view(*name) : std::string_view("auto");
        for (const auto& [colorName, colorHex] : calendarColors) {
            if (colorName == wanted) {
                colorText = colorHex;
            }
        }
    }
    const std::string* name = textAt(item, "name");
    RemoteCalendar result;
    result.remoteId = *id;
    result.name = name ? *name : "Calendar";
    result.colorInt = colorHex::argb(colorText);
    result.readOnly = !jsonField<bool>(item, "canEdit").value_or(true);
    result.isDefault = jsonField<bool>(item, "isDefaultCalendar").value_or(false);
    return result;
}

std::optional<Category> category(const Json& item) {
    const std::string* name = textAt(item, "displayName");
    if (name == nullptr) {
        return std::nullopt;
    }
    const std::string* colorName = textAt(item, "color");
    const auto number = signedInteger(withoutPreset(colorName ? *colorName : std::string()));
    Category result;
    result.name = *name;
    result.color = number && *number >= 0 && *number < static_cast<int>(presets.size())
                       ? std::string(presets[static_cast<std::size_t>(*number)])
                       : std::string("BFBFBF");
    result.colorIndex = number && *number >= 0 ? *number : 0;
    return result;
}

std::optional<RemoteEvent> remoteEvent(const Json& item, const std::string& calendarId, const Calendar& zone,
                                       Instant now) {
    const std::string* id = textAt(item, "id");
    if (id == nullptr || id->empty()) {
        return std::nullopt;
    }
    CalendarEvent event;
    const std::string* subject = textAt(item, "subject");
    event.subject = subject ? *subject : std::string();
    event.externalId = *id;
    event.calendarRemoteId = calendarId;
    event.start = event.end = event.modifiedPC = event.createDate = now;

    const std::string* modifiedText = textAt(item, "lastModifiedDateTime");
    const auto modified = modifiedText ? parseUTC(*modifiedText) : std::nullopt;

    if ((item.is_object() && item.contains("@removed")) ||
        jsonField<bool>(item, "isCancelled").value_or(false)) {
        return RemoteEvent(std::move(event), std::nullopt, modified, true);
    }

    event.note = noteOf(item);
    const Json* location = objectAt(item, "location");
    const std::string* place = location ? textAt(*location, "displayName") : nullptr;
    event.location = place ? *place : std::string();

    const Json* startObject = objectAt(item, "start");
    const Json* endObject = objectAt(item, "end");
    const std::string* startText = startObject ? textAt(*startObject, "dateTime") : nullptr;
    const std::string* endText = endObject ? textAt(*endObject, "dateTime") : nullptr;
    const auto start = startText ? parseUTC(*startText) : std::nullopt;
    if (!start) {
        return std::nullopt;
    }
    const auto end = endText ? parseUTC(*endText) : std::nullopt;

    event.allDay = jsonField<bool>(item, "isAllDay").value_or(false);
    if (event.allDay) {
        setAllDayTimes(event, *start, end);
    } else {
        event.start = *start;
        event.end = end && *end >= *start ? *end : *start;
        // The zone the event was made in stays its own, so a change sent back keeps its local
        // times there; the user's zone only when Graph names none this side knows.
        const std::string* own = textAt(item, "originalStartTimeZone");
        const auto ownZone = own ? graphTimeZone::zone(*own) : std::nullopt;
        event.eventTZ = (ownZone ? *ownZone : zone).zoneId();
    }

    if (jsonField<bool>(item, "isReminderOn").value_or(false)) {
        const int minutes = jsonField<int>(item, "reminderMinutesBeforeStart").value_or(15);
        event.alarmMins = event.allDay ? allDayAlarm(minutes) : minutes;
    }
    const std::string* freeBusy = textAt(item, "showAs");
    event.busyStatus = busyStatus(freeBusy ? std::string_view(*freeBusy) : std::string_view("busy"));
    const std::string* sensitivity = textAt(item, "sensitivity");
    event.isPrivate = sensitivity != nullptr && *sensitivity == "private";
    event.categories = textsAt(item, "categories");
    if (const std::string* series = textAt(item, "seriesMasterId"); series != nullptr && !series->empty()) {
        event.seriesId = *series;
    }
    if (const std::string* etag = textAt(item, "@odata.etag")) {
        event.etag = *etag;
    }
    return RemoteEvent(std::move(event), std::nullopt, modified, false);
}

} // namespace harbinet::graphMapping
