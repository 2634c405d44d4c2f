// Items to events and events to column values for monday.com boards.
#include "Sync/Connectors/Monday/MondayMapping.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Util/DayKey.h"
#include "Util/DecimalText.h"
#include "Util/InternetDateTime.h"
#include "Util/OutsideJson.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

namespace harbinet::mondayMapping {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The titles are ASCII, and no other letter lower-cases to an ASCII one that they contain,
// so folding ASCII letters alone compares exactly as a full lower-casing would.
std::string lowercasedAscii(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // the bytes of non-ASCII letters would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The decimal numbers among the ":"-separated parts of `text`; parts that are empty or not a
// number are left out.
std::vector<std::int64_t> numbersBetweenColons(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t pos = 0;
    // The bound is <= so that a text ending in a colon still gets a last, empty part; substr
    // accepts a position equal to the size. Without a further colon the part runs to the end, and
    // pos becomes size + 1, which ends the loop. "09:30:00" gives 9, 30, 0.
    while (pos <= text.size()) {
        const std::size_t colon = std::min(text.find(':', pos), text.size());
        if (const auto number = parseDecimalInt64(text.substr(pos, colon - pos))) {
            numbers.push_back(*number);
        }
        pos = colon + 1;
    }
    return numbers;
}

// What an item holds for each column: its JSON value text and its display text.
struct CellTexts {
    // Dates are read from the value; note, location, category and completion are read from the
    // display text.
    std::string value;
    std::string text;
};

// Keyed by column id, so a repeated id keeps its last cell. An item without a column list gives an
// empty map, which cellOf then reads as empty texts.
std::map<std::string, CellTexts> cells(const Json& item) {
    std::map<std::string, CellTexts> byColumn;
    const auto list = item.find("column_values");
    if (list == item.end() || !list->is_array()) {
        return byColumn;
    }
    for (const auto& cell : *list) {
        if (cell.is_object()) {
            byColumn[CRM::text(cell, "id")] = {CRM::text(cell, "value"), CRM::text(cell, "text")};
        }
    }
    return byColumn;
}

// A column the board lacks and a cell the item lacks both read as empty texts. The result refers
// into `byColumn` or to the static, so the map must outlive it.
const CellTexts& cellOf(const std::map<std::string, CellTexts>& byColumn,
                        const std::optional<MondayColumns::Column>& column) {
    static const CellTexts none;
    if (!column) {
        return none;
    }
    const auto it = byColumn.find(column->id);
    return it == byColumn.end() ? none : it->second;
}

// 12:00 UTC of the last day of a whole-day item: the later of the start's and the end's UTC
// days, whatever the end's own time.
Instant allDayEnd(Instant start, std::optional<Instant> end) {
    if (!end) {
        return start;
    }
    // An end before the start collapses to the start's day. A start on 4 March with an end on 6
    // March at 23:30 UTC gives 12:00 UTC on 6 March.
    return std::max(DayKey::utc(start), DayKey::utc(*end)).noonUTC();
}

// A missing end means one hour, and an end before the start becomes the start. An end without a
// time arrives as 12:00 UTC of its day: a 09:00 start that day then ends at 12:00, a 15:00 start
// at 15:00.
Instant timedEnd(Instant start, std::optional<Instant> end) {
    return std::max(start, end.value_or(start + 1h));
}

std::string dayText(DayKey day) {
    return fullDateText(day);
}

} // namespace

MondayColumns columns(const nlohmann::json& columnList) {
    MondayColumns cols;
    if (!columnList.is_array()) {
        return cols;
    }
    // The titles here must be in lower case, since they are compared with the folded column title.
    const std::pair<const char*, std::optional<MondayColumns::Column> MondayColumns::*> roles[] = {
        {"start time", &MondayColumns::start},  {"end time", &MondayColumns::end},
        {"status", &MondayColumns::status},     {"comments", &MondayColumns::comments},
        {"location", &MondayColumns::location}, {"type", &MondayColumns::type},
    };
    for (const auto& column : columnList) {
        const std::string title = lowercasedAscii(CRM::text(column, "title"));
        for (const auto& [roleTitle, field] : roles) {
            if (title == roleTitle) {
                // The type is recorded, not checked: columnValues picks the shape of a written
                // value by it.
                cols.*field = MondayColumns::Column{CRM::text(column, "id"), CRM::text(column, "type")};
            }
        }
    }
    return cols;
}

bool hasStartDateColumn(const nlohmann::json& columnList) {
    // Titles fold as in columns(), so a board that qualifies here also gets its start column
    // there.
    return columnList.is_array() && std::any_of(columnList.begin(), columnList.end(), [](const Json& column) {
               return lowercasedAscii(CRM::text(column, "title")) == "start time" &&
                      CRM::text(column, "type") == "date";
           });
}

std::optional<std::pair<Instant, bool>> dateValue(std::string_view valueText) {
    const auto parsed = outsideJson::parse(valueText);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const Json& value = *parsed;
    const auto date = value.find("date");
    if (date == value.end() || !date->is_string()) {
        return std::nullopt;
    }
    std::string digits = date->get<std::string>();
    std::erase(digits, '-');
    const auto day = DayKey::parse(digits);
    if (!day) {
        return std::nullopt;
    }
    const auto time = value.find("time");
    if (time == value.end() || !time->is_string() || time->get_ref<const std::string&>().empty()) {
        return std::pair{day->noonUTC(), true};
    }
    // Seconds are ignored: monday.com's date column keeps hours and minutes.
    const auto numbers = numbersBetweenColons(time->get<std::string>());
    const std::int64_t hour = numbers.empty() ? 0 : numbers[0];
    const std::int64_t minute = numbers.size() < 2 ? 0 : numbers[1];
    // Without this check, an hour of 25 would silently roll over to 01:00 of the next day.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    return std::pair{Instant{day->days()} + std::chrono::hours{hour} + std::chrono::minutes{minute}, false};
}

nlohmann::json dateJSON(Instant t, bool allDay) {
    // Leaving "time" out is what makes dateValue read the day back as whole; a written 12:00:00
    // would return as a timed event.
    if (allDay) {
        return Json{{"date", dayText(DayKey::utc(t))}};
    }
    const LocalDateTime fields = Calendar::utc().split(t);
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", fields.hour, fields.minute, fields.second);
    // Date and time come from the same UTC split: 23:30 on 5 March at UTC-5 is written as 6 March,
    // 04:30:00.
    return Json{{"date", dayText(fields.dayKey())}, {"time", time}};
}

std::optional<CalendarEvent> event(const nlohmann::json& item, const MondayColumns& cols,
                                   const std::string& boardId, const Calendar& user, Instant now) {
    // An empty id would name no item: the merge could not match it, and a push could not
    // address it.
    const std::string id = CRM::text(item, "id");
    if (id.empty() || !cols.start) {
        return std::nullopt;
    }
    const auto byColumn = cells(item);
    const auto start = dateValue(cellOf(byColumn, cols.start).value);
    if (!start) {
        return std::nullopt;
    }
    std::optional<Instant> end;
    if (cols.end) {
        // An end that does not read counts as missing and does not drop the item. Its whole-day
        // flag is ignored: the start alone decides whether the event is a whole day.
        if (const auto value = dateValue(cellOf(byColumn, cols.end).value)) {
            end = value->first;
        }
    }
    const auto [startInstant, allDay] = *start;

    CalendarEvent event;
    event.subject = CRM::text(item, "name");
    event.note = cellOf(byColumn, cols.comments).text;
    event.location = cellOf(byColumn, cols.location).text;
    if (const auto& type = cellOf(byColumn, cols.type).text; cols.type && !type.empty()) {
        event.categories = {type};
    }
    event.allDay = allDay;
    event.start = startInstant;
    event.end = allDay ? allDayEnd(startInstant, end) : timedEnd(startInstant, end);
    // The zone does not move the instants, which are already fixed from UTC.
    event.eventTZ = allDay ? std::string() : user.zoneId();
    event.completed = cols.status && lowercasedAscii(cellOf(byColumn, cols.status).text) == "done";
    event.externalId = id;
    event.calendarRemoteId = boardId;
    event.modifiedPC = now;
    event.createDate = now;
    // Stays empty when the item's update time does not read.
    event.modifiedHH = parseInternetDateTime(CRM::text(item, "updated_at"));
    return event;
}

// The push sends this whole for a create, filters it by column id for a change, and compares its
// dates when looking for a lost create. A column left out of a change keeps what the board holds.
nlohmann::json columnValues(const CalendarEvent& event, const MondayColumns& cols) {
    Json values = Json::object();
    if (cols.start) {
        values[cols.start->id] = dateJSON(event.start, event.allDay);
    }
    if (cols.end) {
        values[cols.end->id] = dateJSON(event.end, event.allDay);
    }
    if (cols.comments) {
        values[cols.comments->id] =
            cols.comments->type == "long_text" ? Json{{"text", event.note}} : Json(event.note);
    }
    if (cols.location && cols.location->type == "text") {
        values[cols.location->id] = event.location;
    } else if (cols.location && cols.location->type == "long_text") {
        values[cols.location->id] = Json{{"text", event.location}};
    }
    // An event that is not completed writes no status, so the item keeps its label.
    if (cols.status && event.completed) {
        values[cols.status->id] = Json{{"label", "Done"}};
    }
    if (cols.type && !event.categories.empty()) {
        const std::string& category = event.categories.front();
        // Status columns take one label, dropdowns a list of them. The push's mutations ask for
        // missing labels to be created, so a category new to the board can be written.
        if (cols.type->type == "status") {
            values[cols.type->id] = Json{{"label", category}};
        } else if (cols.type->type == "dropdown") {
            values[cols.type->id] = Json{{"labels", Json::array({category})}};
        } else {
            values[cols.type->id] = category;
        }
    }
    return values;
}

} // namespace harbinet::mondayMapping
