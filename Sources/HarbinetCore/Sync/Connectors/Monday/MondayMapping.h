// How monday.com board items map to and from stored events.
//
// An item's name is the subject; its dates come from the board's Start Time (and End Time)
// date column, and the note, location, category and completion from the Comments, Location,
// Type and Status columns where the board has them (MondayColumns). A date column's value is
// the JSON text {"date": "YYYY-MM-DD", "time": "HH:MM:SS"} with the time in UTC; a value
// without a time is a whole day, stored from 12:00 UTC of its first day to 12:00 UTC of its
// last. Written back, timed values lose their seconds' fraction and whole days carry no time,
// so an event read, written and read again keeps its dates.
#pragma once

#include "Records/CalendarEvent.h"
#include "Sync/Connectors/Monday/MondayColumns.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace harbinet::mondayMapping {

// A board's column list (objects with "id", "title" and "type") as its recognised columns;
// titles compare in lower case, untrimmed, and a later column of a title replaces an earlier.
MondayColumns columns(const nlohmann::json& columnList);

// Whether a board qualifies as a calendar: one of its columns is titled Start Time (in any
// letter case) and has the type "date" exactly.
bool hasStartDateColumn(const nlohmann::json& columnList);

// A date column's value: the instant and whether it is a whole day (12:00 UTC of that day).
// None when the text is not a JSON object with a "date" text of eight digits once its dashes
// are gone, or when its "time" is not a time of day.
std::optional<std::pair<Instant, bool>> dateValue(std::string_view valueText);
// The value written to a date column: {"date": D} for a whole day (its UTC day), else
// {"date": D, "time": "HH:mm:ss"} in UTC.
nlohmann::json dateJSON(Instant t, bool allDay);

// One item of a board query as an event of the calendar `boardId`, or none when it has no id
// (or an empty one), the board has no start column, or the item's start does not read.
// `user` gives timed events their zone; `now` is the creation time.
std::optional<CalendarEvent> event(const nlohmann::json& item, const MondayColumns& cols,
                                   const std::string& boardId, const Calendar& user, Instant now);

// The column values written for `event`: start and end dates, the note, the location (text and
// long-text columns only), "Done" when completed, and the first category. Keys are column ids.
nlohmann::json columnValues(const CalendarEvent& event, const MondayColumns& cols);

} // namespace harbinet::mondayMapping
