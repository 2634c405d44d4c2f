// How Microsoft Graph's answers read as calendars, categories and events.
//
// The pull reads calendar-view delta pages, in which every item is one instance: a single event,
// one occurrence of a series or a changed occurrence, each with its own id, or a removal notice.
// A Graph series is therefore never stored as a rule here: each occurrence in the pull window is
// an event of its own, tied to its series only by `seriesId`, and cancelled or removed
// occurrences arrive as deletions of their own ids.
//
// Answers are read leniently: a member of another JSON type than expected counts as missing.
// Every time is taken as UTC, since every request asks Graph for UTC times (the "Prefer" header);
// what the items say in their own "timeZone" members is not read.
#pragma once

#include "Records/Category.h"
#include "Sync/Contract/RemoteCalendar.h"
#include "Sync/Contract/RemoteEvent.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace harbinet::graphMapping {

// Graph's free/busy names and the busy statuses they stand for.
inline constexpr std::array<std::pair<std::string_view, int>, 5> showAs{{
    {"free", 0},
    {"tentative", 1},
    {"busy", 2},
    {"oof", 3},
    {"workingElsewhere", 4},
}};

// Graph's calendar colour names, for calendars without an explicit hex colour.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> calendarColors{{
    {"lightBlue", "A6D1F5"},
    {"lightGreen", "87D28E"},
    {"lightOrange", "FCAB73"},
    {"lightGray", "C0C0C0"},
    {"lightYellow", "F4E06C"},
    {"lightTeal", "6DD4D0"},
    {"lightPink", "F7A7C1"},
    {"lightBrown", "CBA67A"},
    {"lightRed", "F28A8E"},
    {"maxColor", "4A90D9"},
    {"auto", "4A90D9"},
}};

// The colours of the category presets "preset0" ... "preset24".
inline constexpr std::array<std::string_view, 25> presets{
    "E7A1A2", "F9BA89", "F7DD8F", "FCFA90", "78D168", "9FDCC9", "C6D2B0", "9DB7E8", "B5A1E2",
    "DAAEC2", "DAD9DC", "6B7994", "BFBFBF", "6F6F6F", "4F4F4F", "C11A25", "E2620D", "C79930",
    "B9B300", "368F2B", "329B7A", "778B45", "2858A5", "5C3FA3", "93446B",
};

// The busy status of a free/busy name; 2 (busy) for a name outside the table.
int busyStatus(std::string_view showAsName);
// The free/busy name of a busy status; "busy" for a status outside the table.
std::string_view showAsName(int busyStatus);

// A Graph time: fractional seconds are dropped and a missing "Z" is added, then the text must
// read as an internet date-time in UTC (2024-05-02T14:30:00Z). Empty or unreadable text gives
// none.
std::optional<Instant> parseUTC(std::string_view text);

// One item of a calendar list page, or none without a non-empty text "id".
std::optional<RemoteCalendar> calendar(const nlohmann::json& item);

// One item of the master category list, or none without a text "displayName".
std::optional<Category> category(const nlohmann::json& item);

// One item of a calendar-view delta page as a change of the calendar `calendarId`, or none
// without a non-empty text "id" or (for an item that is not a removal) without a readable start.
// Timed events keep the zone "originalStartTimeZone" names (see graphTimeZone::zone), else get
// `zone`; `now` stands in for the times of a removal.
std::optional<RemoteEvent> remoteEvent(const nlohmann::json& item, const std::string& calendarId,
                                       const Calendar& zone, Instant now);

} // namespace harbinet::graphMapping
