// The columns of one monday.com board that carry an event's fields, recognised by their
// titles: a board has no fixed schema, so each role is the column whose title, in lower case,
// is "start time", "end time", "status", "comments", "location" or "type". Each role keeps the
// column's id and monday.com type ("date", "text", "long_text", "status", "dropdown", ...),
// since the value written to a column depends on its type.
#pragma once

#include <optional>
#include <string>

namespace harbinet {

struct MondayColumns {
    struct Column {
        std::string id;
        std::string type;

        friend bool operator==(const Column&, const Column&) = default;
    };

    std::optional<Column> start;    // the event's start; a board without it holds no events
    std::optional<Column> end;      // the event's end
    std::optional<Column> status;   // "Done" marks the event completed
    std::optional<Column> comments; // the note
    std::optional<Column> location;
    std::optional<Column> type; // the first category

    friend bool operator==(const MondayColumns&, const MondayColumns&) = default;
};

} // namespace harbinet
