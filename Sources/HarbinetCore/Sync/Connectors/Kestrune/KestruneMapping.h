// Translation between the rows of the Kestrune service's "Calendar" and "Category" tables and
// the local records.
//
// Downloaded rows are read leniently: every member through kestruneText::str, so a missing
// member, a null and an empty text are alike and numbers read as their decimal text. A row is
// unusable (and skipped) only without an id, or without a readable start. Event times travel
// in UTC; an all-day event goes up as midnight-UTC day texts plus noon-UTC instants and comes
// down from its day texts, always stored as 12:00 UTC of its first and last day. The
// upload record's "StartTime" and "EndTime" of a timed event are wall-clock texts of the
// machine's zone, which callers pass in, never read from the process.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/Category.h"
#include "Sync/Connectors/Kestrune/KestruneCategoryColor.h"
#include "Sync/Contract/RemoteEvent.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::kestruneMapping {

// The remote id of the connector's one calendar.
inline constexpr const char* calendarId = "kestrune";

// One "Calendar" row as a change, or none when it cannot be used. A row marked deleted carries
// only its id and subject; `now` stands in for the times of such a bare event and is the
// creation time of every mapped event.
std::optional<RemoteEvent> remoteEvent(const nlohmann::json& row, Instant now);

// One "Category" row as a category (id 0), or none when it has no name or is marked deleted.
std::optional<Category> category(const nlohmann::json& row);
// The categories a "Calendar" row names in "Category" with their colours in "CategoryColors",
// paired by position; names without a colour (or colours without a name) are dropped.
std::vector<Category> categoryColors(const nlohmann::json& row);

// The lookup the push names category colours from, built from the local categories.
KestruneColorLookup colorLookup(const std::vector<Category>& categories);

// The upload record of an event, every value a text, without "Id" and "TempId".
// `parentRemoteId` is the series' remote id of a detached occurrence; `machineZone` the zone of
// the computer's clock.
nlohmann::json record(const CalendarEvent& event, const std::optional<std::string>& parentRemoteId,
                      const KestruneColorLookup& categoryColors, const std::string& deviceId,
                      const Calendar& machineZone);

} // namespace harbinet::kestruneMapping
