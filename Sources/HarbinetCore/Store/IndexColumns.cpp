// The instance index's column table.
#include "Store/IndexColumns.h"

#include "Records/LocalSource.h"
#include "Store/StoredText.h"

#include <algorithm>
#include <array>

namespace harbinet::indexColumns {
namespace {

using I = EventInstance;
using V = SQLValue;
using S = SQLiteStatement;
using W = RowToWrite;

// Stored as exactly 1 or 0, because the reads select by equality in SQL, as in `isHoliday = 0` and
// `hasAlarm = 1`; another value for true would drop out of both kinds of condition.
void bindFlag(S& s, int position, bool value) {
    s.bindInt64(position, value ? 1 : 0);
}
// An integer other than 0 reads as true; NULL or a value that is no integer reads as false.
bool flagOf(const V& v) {
    return v.int64().value_or(0) != 0;
}
std::string textOf(const V& v) {
    return v.string().value_or("");
}
Instant instantOf(const V& v) {
    return instantFromMillis(v.int64().value_or(0));
}

// The order of the entries fixes the positions: the SQL texts, the binder and the reader all walk
// this array and skip the entries whose function is null. With `id` not written, `displayDay` is
// parameter 4, `lastDay` 5 and `isAllDay` 6; with `lastDay` not read, `displayDay` is result
// column 4 and `isAllDay` 5. A new column therefore needs one entry here and a larger array size,
// and no position elsewhere changes by hand.
const std::array<Column, 20> kColumns{{
    {"id", nullptr, [](I& i, const V& v) { i.id = v.int64().value_or(0); }},
    {"eventId", [](S& s, int p, const W& w) { s.bindInt64(p, w.row.eventId); },
     [](I& i, const V& v) { i.eventId = v.int64().value_or(0); }},
    {"startUTC", [](S& s, int p, const W& w) { s.bindInt64(p, millisSinceEpoch(w.row.start)); },
     [](I& i, const V& v) { i.start = instantOf(v); }},
    {"endUTC", [](S& s, int p, const W& w) { s.bindInt64(p, millisSinceEpoch(w.row.end)); },
     [](I& i, const V& v) { i.end = instantOf(v); }},
    {"displayDay", [](S& s, int p, const W& w) { s.bindInt64(p, w.row.displayDay.value); },
     [](I& i, const V& v) { i.displayDay = DayKey{static_cast<std::int32_t>(v.int64().value_or(0))}; }},
    {"lastDay", [](S& s, int p, const W& w) { s.bindInt64(p, w.lastDay.value); }, nullptr},
    {"isAllDay", [](S& s, int p, const W& w) { bindFlag(s, p, w.row.isAllDay); },
     [](I& i, const V& v) { i.isAllDay = flagOf(v); }},
    {"subject", [](S& s, int p, const W& w) { s.bindText(p, w.row.subject); },
     [](I& i, const V& v) { i.subject = textOf(v); }},
    {"location", [](S& s, int p, const W& w) { s.bindText(p, w.row.location); },
     [](I& i, const V& v) { i.location = textOf(v); }},
    {"colorInt",
     [](S& s, int p, const W& w) {
         // No colour is written as NULL, not as 0, since 0 is itself a colour value and would read
         // back as one.
         if (w.row.colorInt) {
             s.bindInt64(p, static_cast<std::int64_t>(*w.row.colorInt));
         } else {
             s.bindNull(p);
         }
     },
     [](I& i, const V& v) {
         // NULL leaves the instance's `colorInt` as it was constructed, which is how an absent
         // colour survives the round trip.
         if (const auto color = v.int64()) {
             // Goes through the unsigned 64-bit type so that a negative stored integer wraps in a
             // defined way before it is cast to the colour type.
             i.colorInt = static_cast<Argb>(static_cast<std::uint64_t>(*color));
         }
     }},
    {"emoji", [](S& s, int p, const W& w) { s.bindText(p, w.row.emoji); },
     [](I& i, const V& v) { i.emoji = textOf(v); }},
    {"multiCategory", [](S& s, int p, const W& w) { s.bindText(p, w.joinedCategories); },
     [](I& i, const V& v) {
         if (const auto joined = v.string()) {
             i.categories = storedText::splitCategories(*joined);
         }
     }},
    {"isHoliday", [](S& s, int p, const W& w) { bindFlag(s, p, w.row.isHoliday); },
     [](I& i, const V& v) { i.isHoliday = flagOf(v); }},
    {"isPrivate", [](S& s, int p, const W& w) { bindFlag(s, p, w.row.isPrivate); },
     [](I& i, const V& v) { i.isPrivate = flagOf(v); }},
    {"completed", [](S& s, int p, const W& w) { bindFlag(s, p, w.row.completed); },
     [](I& i, const V& v) { i.completed = flagOf(v); }},
    {"sourceId", [](S& s, int p, const W& w) { s.bindText(p, w.row.sourceId); },
     [](I& i, const V& v) { i.sourceId = v.string().value_or(std::string(localSourceId)); }},
    {"hasAlarm", [](S& s, int p, const W& w) { bindFlag(s, p, w.row.hasAlarm); },
     [](I& i, const V& v) { i.hasAlarm = flagOf(v); }},
    {"isRecurring", [](S& s, int p, const W& w) { bindFlag(s, p, w.row.isRecurring); },
     [](I& i, const V& v) { i.isRecurring = flagOf(v); }},
    {"activityType", [](S& s, int p, const W& w) { s.bindText(p, w.row.activityType); },
     [](I& i, const V& v) { i.activityType = textOf(v); }},
    {"contacts", [](S& s, int p, const W& w) { s.bindText(p, w.row.contacts); },
     [](I& i, const V& v) { i.contacts = textOf(v); }},
}};

} // namespace

// The span looks into a constant of static storage, so it stays valid for as long as the program
// runs.
std::span<const Column> all() {
    return kColumns;
}

// Built on the first call and kept, so each call returns the same string. Names and question marks
// grow in the same pass under the same condition, which keeps their number equal: 19 of each for
// the 20 entries, as `id` has no binder.
const std::string& insertSQL() {
    static const std::string text = [] {
        std::string names;
        std::string marks;
        for (const Column& column : kColumns) {
            if (column.bind) {
                names += names.empty() ? "" : ", ";
                names += column.name;
                marks += marks.empty() ? "?" : ", ?";
            }
        }
        return "INSERT INTO internal_events (" + names + ") VALUES (" + marks + ")";
    }();
    return text;
}

// With "ie." the text begins "ie.id, ie.eventId, ie.startUTC". It has no comma at either end, so a
// select that adds columns of its own supplies the comma.
std::string readNames(std::string_view qualifier) {
    std::string names;
    for (const Column& column : kColumns) {
        if (column.read) {
            names.append(names.empty() ? "" : ", ").append(qualifier).append(column.name);
        }
    }
    return names;
}

// 19 at present: the 20 entries less `lastDay`. As result columns count from 0, the first column
// of a joined table is then column 19.
int readCount() {
    static const int count = static_cast<int>(
        std::count_if(kColumns.begin(), kColumns.end(), [](const Column& column) { return column.read; }));
    return count;
}

// The space at the end lets a caller append its WHERE clause directly.
const std::string& selectSQL() {
    static const std::string text = "SELECT " + readNames("") + " FROM internal_events ";
    return text;
}

// SQLite numbers parameters from 1, and `position` advances on written columns alone, in step with
// the question marks of `insertSQL`.
void bind(SQLiteStatement& insert, const RowToWrite& row) {
    int position = 1;
    for (const Column& column : kColumns) {
        if (column.bind) {
            column.bind(insert, position++, row);
        }
    }
}

// Result columns count from 0, unlike parameters. Columns after the last one read here are left
// alone, so the row of a join works too if it begins with the columns of `readNames`.
EventInstance read(const SQLiteStatement& row) {
    EventInstance out;
    int position = 0;
    for (const Column& column : kColumns) {
        if (column.read) {
            column.read(out, row.column(position++));
        }
    }
    return out;
}

} // namespace harbinet::indexColumns
