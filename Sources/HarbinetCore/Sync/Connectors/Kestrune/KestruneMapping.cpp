// Kestrune rows to events and categories, and events to upload records.
#include "Sync/Connectors/Kestrune/KestruneMapping.h"

#include "Sync/Connectors/Kestrune/KestruneText.h"
#include "Util/ColorHex.h"
#include "Util/DayKey.h"
#include "Util/DecimalText.h"

#include <algorithm>
#include <cctype>
#include <date/tz.h>
#include <limits>
#include <utility>

namespace harbinet::kestruneMapping {
namespace {

using Json = nlohmann::json;
using kestruneText::str;

// ---- Reading --------------------------------------------------------------------------------

// A strict decimal integer that fits an int; none otherwise.
std::optional<int> intValue(const std::string& text) {
    // The text is read as 64 bits first so that the range can be checked before the cast;
    // "3000000000" parses but is refused here instead of being cut to some other int.
    const auto value = parseDecimalInt64(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, since an empty text is found at every position.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> tabSeparated(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // A missing tab makes `end` the text's size, which yields the last piece and then moves
    // `start` past the size to stop the loop. Empty pieces are dropped: "a\t\tb" gives "a" and
    // "b".
    while (start <= text.size()) {
        const auto end = std::min(text.find('\t', start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // Only the characters of `text` are upper-cased, so `prefix` must be passed in upper case. The
    // size check comes first because std::equal would otherwise read past a shorter text.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char upper, char c) {
               return std::toupper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(upper);
           });
}

std::string trimmedOfSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<Instant> utcTime(const Json& row, const char* key) {
    return kestruneText::parseTime(str(row, key), Calendar::utc());
}

// Sets start and end; false when the row has no readable start.
bool readTimes(const Json& row, CalendarEvent& event) {
    // `event.allDay` must be set before this call, as it decides which members are read.
    if (!event.allDay) {
        const auto start = utcTime(row, "StartTimeUTC");
        if (!start) {
            return false;
        }
        event.start = *start;
        // A missing or unreadable end, or one before the start, becomes the start: 10:00 to 09:00
        // is stored as 10:00 to 10:00, so an event never ends before it begins.
        event.end = std::max(*start, utcTime(row, "EndTimeUTC").value_or(*start));
        return true;
    }
    // The day texts are preferred and the UTC instants are only the fallback, for the start and
    // the end separately.
    auto start = utcTime(row, "StartTime");
    if (!start) {
        start = utcTime(row, "StartTimeUTC");
    }
    if (!start) {
        return false;
    }
    auto end = utcTime(row, "EndTime");
    if (!end) {
        end = utcTime(row, "EndTimeUTC");
    }
    const DayKey firstDay = DayKey::utc(*start);
    // The last day is inclusive and never before the first. A start on 5 March with an end on 4
    // March, or with none, gives 12:00 UTC on 5 March for both.
    const DayKey lastDay = end ? std::max(firstDay, DayKey::utc(*end)) : firstDay;
    event.start = firstDay.noonUTC();
    event.end = lastDay.noonUTC();
    return true;
}

std::vector<std::string> categoryNames(const std::string& text) {
    std::vector<std::string> names;
    for (const auto& piece : tabSeparated(text)) {
        // Trimming can leave nothing, so emptiness is checked again after it: " Work \t \tHome"
        // gives "Work" and "Home".
        if (auto name = trimmedOfSpaces(piece); !name.empty()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

Category categoryWithColor(std::string name, const kestruneText::PaletteColor& color) {
    Category category;
    category.name = std::move(name);
    category.color = kestruneText::paletteHex(color);
    category.colorIndex = color.index;
    return category;
}

// ---- Writing --------------------------------------------------------------------------------

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text.append(separator);
        }
        text.append(items[i]);
    }
    return text;
}

std::optional<std::string> categoryColorsText(const std::vector<std::string>& categories,
                                              const KestruneColorLookup& lookup) {
    if (categories.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> colors;
    for (const auto& name : categories) {
        // The key must be lower-cased exactly as `colorLookup` does when it fills the map, or no
        // name with capitals would be found.
        const auto found = lookup.find(kestruneText::lowercased(name));
        if (found == lookup.end()) {
            return std::nullopt; // one unknown colour leaves the whole list out
        }
        // Colours keep the order of the names, because the two tab-separated lists are matched by
        // position; `categoryColors` reads them back the same way.
        colors.push_back(std::to_string(found->second.index) + ":" + colorHex::swapBGR(found->second.hex));
    }
    return joined(colors, "\t");
}

// The daylight-saving part of the zone's offset at `t`, in seconds: the offset minus that of
// the nearest earlier period of standard time. The system's zone files mark a period as
// daylight-saving time without saying by how much, so the amount is found by comparison.
long daylightSeconds(const date::time_zone& zone, const date::sys_info& info) {
    if (info.save == std::chrono::minutes{0}) {
        return 0;
    }
    date::sys_info earlier = info;
    // One second before a period's begin lies in the period before it. Several daylight-saving
    // periods can follow each other, so the walk goes on until standard time, for eight steps at
    // most.
    for (int step = 0; step < 8 && earlier.save != std::chrono::minutes{0}; ++step) {
        earlier = zone.get_info(earlier.begin - std::chrono::seconds{1});
    }
    // With an offset of 7200 s now and 3600 s in the earlier standard period the result is 3600.
    // If the walk met no standard time, the whole offset counts as standard.
    return earlier.save == std::chrono::minutes{0} ? static_cast<long>((info.offset - earlier.offset).count())
                                                   : 0;
}

// The zone's standard offset and its daylight-saving offset at `t`, in whole minutes, as
// "<standard>\t<daylight>". Both are truncated toward zero from seconds.
std::string zoneInfo(const Calendar& zone, Instant t) {
    // This offset is the answer for UTC and the fallback when the zone lookup throws; only a
    // successful lookup replaces it.
    long offset = zone.offsetSeconds(t);
    long daylight = 0;
    if (!zone.isUTC()) {
        try {
            const date::time_zone* tz = date::locate_zone(zone.zoneId());
            const auto info = tz->get_info(std::chrono::floor<std::chrono::seconds>(t));
            offset = static_cast<long>(info.offset.count());
            daylight = daylightSeconds(*tz, info);
        } catch (const std::exception&) {
            // A zone the calendar found is always locatable; keep its offset without daylight.
        }
    }
    // Each value is cut to minutes before the subtraction, so the two parts add up to the offset
    // in whole minutes. Berlin in summer, 7200 s with 3600 s of daylight saving, gives "60\t60".
    return std::to_string(offset / 60 - daylight / 60) + "\t" + std::to_string(daylight / 60);
}

void writeTimes(const CalendarEvent& event, const Calendar& machineZone, Json& record) {
    const Calendar& utc = Calendar::utc();
    if (event.allDay) {
        const DayKey firstDay = DayKey::utc(event.start);
        const DayKey lastDay = DayKey::utc(event.end);
        // Midnight in UTC, not in the machine's zone, keeps the day the same wherever the row is
        // read; `readTimes` takes the days back from these two texts. A one-day event has the same
        // day in both.
        record["StartTime"] = kestruneText::formatTime(firstDay.startIn(utc), utc);
        record["EndTime"] = kestruneText::formatTime(lastDay.startIn(utc), utc);
        record["StartTimeUTC"] = kestruneText::formatTime(firstDay.noonUTC(), utc);
        record["EndTimeUTC"] = kestruneText::formatTime(lastDay.noonUTC(), utc);
        record["TimeZone"] = "";
        return;
    }
    // Three zones can meet here. An event at 14:00 Berlin summer time on a New York machine has a
    // "StartTime" of 08:00, a "StartTimeUTC" of 12:00 and Berlin as "TimeZone".
    record["StartTime"] = kestruneText::formatTime(event.start, machineZone);
    record["EndTime"] = kestruneText::formatTime(event.end, machineZone);
    record["StartTimeUTC"] = kestruneText::formatTime(event.start, utc);
    record["EndTimeUTC"] = kestruneText::formatTime(event.end, utc);
    const Calendar eventZone = Calendar::namedOr(event.eventTZ, machineZone);
    record["TimeZone"] = eventZone.zoneId();
    // The offsets are those in force at the event's start, so one zone gives different texts for a
    // summer and a winter event.
    record["TimeZoneInfo"] = zoneInfo(eventZone, event.start);
}

} // namespace

std::optional<RemoteEvent> remoteEvent(const Json& row, Instant now) {
    const std::string id = str(row, "Id");
    if (id.empty()) {
        return std::nullopt;
    }
    // The modification text is read as Pacific time, unlike the event times, which are read as
    // UTC.
    const auto modified = kestruneText::parseTime(str(row, "Modified"), kestruneText::pacific());

    CalendarEvent event;
    event.subject = str(row, "Subject");
    event.externalId = id;
    event.start = event.end = event.createDate = event.modifiedPC = now;
    // Removals leave before the times are read; otherwise a deleted row without a readable start
    // would be skipped and the local event would stay.
    if (str(row, "Deleted") == "1") {
        return RemoteEvent(std::move(event), std::nullopt, modified, true);
    }

    event.location = str(row, "Location");
    event.note = replaced(str(row, "Note"), "\r\n", "\n");
    event.allDay = str(row, "Allday") == "1";
    // This comes after "Allday" is read, which it depends on, and before `originalInstanceDate`
    // copies the start it sets.
    if (!readTimes(row, event)) {
        return std::nullopt;
    }
    const auto alarm = intValue(str(row, "AlarmMins"));
    // -1 stands for every alarm that is missing, unreadable or negative: "15" gives 15, while ""
    // and "-5" both give -1.
    event.alarmMins = alarm && *alarm >= 0 ? *alarm : -1;
    event.rrule = str(row, "RRule");
    // The rule is kept without its property name, whatever the case it came in: "rrule:FREQ=DAILY"
    // becomes "FREQ=DAILY". The 6 is the length of the prefix.
    if (startsWithIgnoringCase(event.rrule, "RRULE:")) {
        event.rrule.erase(0, 6);
    }
    event.exceptionDates = kestruneText::dateList(str(row, "Exdate"));
    event.customDates = kestruneText::dateList(str(row, "RDate"));
    event.eventTZ = str(row, "TimeZone");
    // All-day events are stored at noon UTC, so their rule must be expanded in UTC too; another
    // zone could move an occurrence to a neighbouring day.
    event.rruleTZ = event.allDay ? "UTC" : event.eventTZ;
    event.isPrivate = str(row, "Private") == "1";
    event.completed = str(row, "Completed") == "1";
    event.busyStatus = intValue(str(row, "BusyStatus")).value_or(event.allDay ? 0 : 2);
    event.categories = categoryNames(str(row, "Category"));
    event.calendarRemoteId = calendarId;
    event.contacts = replaced(str(row, "Contacts"), ";", "\t");

    std::optional<std::string> parentExternalId;
    // Both an empty text and "0" mean that the row belongs to no series.
    if (auto parent = str(row, "ParentId"); !parent.empty() && parent != "0") {
        parentExternalId = std::move(parent);
        event.originalInstanceDate = event.start; // it replaces the occurrence at the time it now has
    }
    return RemoteEvent(std::move(event), std::move(parentExternalId), modified, false);
}

std::optional<Category> category(const Json& row) {
    // The name and the colour each have a second member to fall back on, used when the first is
    // missing or empty.
    std::string name = str(row, "Name");
    if (name.empty()) {
        name = str(row, "Category");
    }
    if (name.empty() || str(row, "Deleted") == "1") {
        return std::nullopt;
    }
    std::string colorText = str(row, "Color");
    if (colorText.empty()) {
        colorText = str(row, "CategoryColor");
    }
    return categoryWithColor(std::move(name), kestruneText::parseColor(colorText));
}

std::vector<Category> categoryColors(const Json& row) {
    const auto names = tabSeparated(str(row, "Category"));
    const auto colors = tabSeparated(str(row, "CategoryColors"));
    std::vector<Category> categories;
    // Stopping at the shorter list keeps both indexes valid: two names with one colour yield only
    // the first category.
    for (std::size_t i = 0; i < std::min(names.size(), colors.size()); ++i) {
        categories.push_back(categoryWithColor(names[i], kestruneText::parseColor(colors[i])));
    }
    return categories;
}

KestruneColorLookup colorLookup(const std::vector<Category>& categories) {
    KestruneColorLookup lookup;
    for (const auto& category : categories) {
        // Assignment lets a later category replace an earlier one whose name differs only in case,
        // so "Work" and "work" share one entry with the colour of the last.
        lookup[kestruneText::lowercased(category.name)] =
            KestruneCategoryColor{category.colorIndex, category.color};
    }
    return lookup;
}

Json record(const CalendarEvent& event, const std::optional<std::string>& parentRemoteId,
            const KestruneColorLookup& categoryColors, const std::string& deviceId,
            const Calendar& machineZone) {
    std::vector<std::string> categories;
    for (const auto& name : event.categories) {
        categories.push_back(kestruneText::clean(name, 255));
    }
    // Numbers and flags are turned into text because the upload takes texts only. These members go
    // with every record, even when empty, so an event without exceptions sends an empty "Exdate".
    Json record = {
        {"Subject", kestruneText::clean(event.subject, 255)},
        {"Location", kestruneText::clean(event.location, 255)},
        {"Note", kestruneText::clean(event.note, 1'000'000)},
        {"Allday", event.allDay ? "1" : "0"},
        {"AlarmMins", std::to_string(event.alarmMins)},
        {"Private", event.isPrivate ? "1" : "0"},
        {"Completed", event.completed ? "1" : "0"},
        {"BusyStatus", std::to_string(event.busyStatus)},
        {"Notify", "0"},
        {"DeviceId", deviceId},
        {"Category", joined(categories, "\t")},
        {"RRule", event.rrule},
        {"Exdate", joined(event.exceptionDates, ",")},
        {"RecurrenceEnd", kestruneText::recurrenceEnd(event.rrule)},
    };
    if (!event.customDates.empty()) {
        record["RDate"] = joined(event.customDates, ",");
    }
    if (!event.contacts.empty()) {
        record["Contacts"] = kestruneText::clean(event.contacts, 4000);
    }
    // The lookup gets the event's own names, not the cleaned ones sent in "Category", because its
    // keys were built from uncleaned local names; a shortened name would not be found.
    if (auto colors = categoryColorsText(event.categories, categoryColors)) {
        record["CategoryColors"] = std::move(*colors);
    }
    writeTimes(event, machineZone, record);
    // Only a detached occurrence names a parent. Other records leave the member out, which
    // `remoteEvent` reads the same way as "0".
    if (parentRemoteId) {
        record["ParentId"] = *parentRemoteId;
    }
    return record;
}

} // namespace harbinet::kestruneMapping
