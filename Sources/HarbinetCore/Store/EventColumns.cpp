// The `calendar` table's column table. Lists are stored as text: categories joined by TAB
// (the first one also in `qmxcategory`), exception and custom dates ("yyyymmdd") joined by
// commas; instants as milliseconds since 1970.
#include "Store/EventColumns.h"

#include "Records/LocalSource.h"
#include "Store/StoredText.h"

#include <array>
#include <stdexcept>

namespace harbinet::eventColumns {
namespace {

using E = CalendarEvent;
using V = SQLValue;

V flag(bool value) {
    return std::int64_t{value ? 1 : 0};
}
bool flagOf(const V& v) {
    return v.int64().value_or(0) != 0;
}
V instant(Instant t) {
    return millisSinceEpoch(t);
}
Instant instantOf(const V& v) {
    return instantFromMillis(v.int64().value_or(0));
}
V optionalInstant(const std::optional<Instant>& t) {
    return t ? V(millisSinceEpoch(*t)) : V();
}
std::string textOf(const V& v) {
    return v.string().value_or("");
}

// Columns in the order every read selects them. `qmxcategory` is read before
// `multiCategory`: the full list, when stored, replaces the single primary category.
const std::array<Column, 33> kColumns{{
    {"autoid", nullptr, [](E& e, const V& v) { e.autoid = v.int64(); }},
    {"subject", [](const E& e) -> V { return e.subject; }, [](E& e, const V& v) { e.subject = textOf(v); }},
    {"note", [](const E& e) -> V { return e.note; }, [](E& e, const V& v) { e.note = textOf(v); }},
    {"location", [](const E& e) -> V { return e.location; },
     [](E& e, const V& v) { e.location = textOf(v); }},
    {"qmxcategory",
     [](const E& e) -> V { return e.categories.empty() ? std::string() : e.categories.front(); },
     [](E& e, const V& v) {
         if (auto primary = v.string(); primary && !primary->empty()) {
             e.categories = {std::move(*primary)};
         }
     }},
    {"multiCategory", [](const E& e) -> V { return storedText::joinCategories(e.categories); },
     [](E& e, const V& v) {
         if (auto all = storedText::splitCategories(textOf(v)); !all.empty()) {
             e.categories = std::move(all);
         }
     }},
    {"allDay", [](const E& e) { return flag(e.allDay); }, [](E& e, const V& v) { e.allDay = flagOf(v); }},
    {"startTimestampUTC", [](const E& e) { return instant(e.start); },
     [](E& e, const V& v) { e.start = instantOf(v); }},
    {"endTimestampUTC", [](const E& e) { return instant(e.end); },
     [](E& e, const V& v) { e.end = instantOf(v); }},
    {"alarmMins", [](const E& e) -> V { return e.alarmMins; },
     [](E& e, const V& v) { e.alarmMins = static_cast<int>(v.int64().value_or(-1)); }},
    {"rrule", [](const E& e) -> V { return e.rrule; }, [](E& e, const V& v) { e.rrule = textOf(v); }},
    {"rruleTZ", [](const E& e) -> V { return e.rruleTZ; }, [](E& e, const V& v) { e.rruleTZ = textOf(v); }},
    {"exceptionDates", [](const E& e) -> V { return storedText::join(e.exceptionDates, ','); },
     [](E& e, const V& v) { e.exceptionDates = storedText::splitDays(textOf(v)); }},
    {"customDates", [](const E& e) -> V { return storedText::join(e.customDates, ','); },
     [](E& e, const V& v) { e.customDates = storedText::splitDays(textOf(v)); }},
    {"parentId", [](const E& e) -> V { return V(e.parentId); },
     [](E& e, const V& v) {
         if (const auto parent = v.int64(); parent && *parent > 0) {
             e.parentId = parent;
         }
     }},
    {"originalInstanceDate", [](const E& e) { return optionalInstant(e.originalInstanceDate); },
     [](E& e, const V& v) {
         if (const auto original = v.int64(); original && *original != 0) {
             e.originalInstanceDate = instantFromMillis(*original);
         }
     }},
    {"eventTZ", [](const E& e) -> V { return e.eventTZ; }, [](E& e, const V& v) { e.eventTZ = textOf(v); }},
    {"private", [](const E& e) { return flag(e.isPrivate); },
     [](E& e, const V& v) { e.isPrivate = flagOf(v); }},
    {"completed", [](const E& e) { return flag(e.completed); },
     [](E& e, const V& v) { e.completed = flagOf(v); }},
    {"busyStatus", [](const E& e) -> V { return e.busyStatus; },
     [](E& e, const V& v) { e.busyStatus = static_cast<int>(v.int64().value_or(2)); }},
    {"colorInt", [](const E& e) { return e.colorInt ? V(static_cast<std::int64_t>(*e.colorInt)) : V(); },
     [](E& e, const V& v) {
         if (const auto color = v.int64()) {
             e.colorInt = static_cast<Argb>(static_cast<std::uint64_t>(*color) & 0xFFFFFFFFu);
         }
     }},
    {"activityType", [](const E& e) -> V { return e.activityType; },
     [](E& e, const V& v) { e.activityType = textOf(v); }},
    {"externalId", [](const E& e) -> V { return V(e.externalId); },
     [](E& e, const V& v) { e.externalId = v.string(); }},
    {"sourceId", [](const E& e) -> V { return e.sourceId; },
     [](E& e, const V& v) { e.sourceId = v.string().value_or(std::string(localSourceId)); }},
    {"calendarRemoteId", [](const E& e) -> V { return V(e.calendarRemoteId); },
     [](E& e, const V& v) { e.calendarRemoteId = v.string(); }},
    {"etag", [](const E& e) -> V { return V(e.etag); }, [](E& e, const V& v) { e.etag = v.string(); }},
    {"seriesId", [](const E& e) -> V { return V(e.seriesId); },
     [](E& e, const V& v) { e.seriesId = v.string(); }},
    {"modifiedPC", [](const E& e) { return instant(e.modifiedPC); },
     [](E& e, const V& v) { e.modifiedPC = instantOf(v); }},
    {"modifiedHH", [](const E& e) { return optionalInstant(e.modifiedHH); },
     [](E& e, const V& v) {
         if (const auto modified = v.int64()) {
             e.modifiedHH = instantFromMillis(*modified);
         }
     }},
    {"createDate", [](const E& e) { return instant(e.createDate); },
     [](E& e, const V& v) { e.createDate = instantOf(v); }},
    {"qmxdeleted", [](const E& e) { return flag(e.deleted); },
     [](E& e, const V& v) { e.deleted = flagOf(v); }},
    {"dirty", [](const E& e) { return flag(e.dirty); }, [](E& e, const V& v) { e.dirty = flagOf(v); }},
    {"contacts", [](const E& e) -> V { return e.contacts; },
     [](E& e, const V& v) { e.contacts = textOf(v); }},
}};

static_assert(kColumns.size() == writtenCount + 1, "the row id is the one column never written");

// Joins the names of the columns that pass `keep`, each formatted by `format`.
template <class Keep, class Format> std::string list(Keep keep, Format format) {
    std::string text;
    for (const Column& column : kColumns) {
        if (keep(column)) {
            text += text.empty() ? "" : ", ";
            text += format(column.name);
        }
    }
    return text;
}

bool written(const Column& column) {
    return column.write != nullptr;
}

// The position of the column `name` among the columns that pass `keep`.
template <class Keep> std::size_t positionAmong(Keep keep, std::string_view name) {
    std::size_t position = 0;
    for (const Column& column : kColumns) {
        if (!keep(column)) {
            continue;
        }
        if (column.name == name) {
            return position;
        }
        ++position;
    }
    throw std::out_of_range("no such column " + std::string(name));
}

} // namespace

std::span<const Column> all() {
    return kColumns;
}

const std::string& selectList() {
    static const std::string text =
        list([](const Column&) { return true; }, [](std::string_view n) { return n; });
    return text;
}

const std::string& writtenList() {
    static const std::string text = list(written, [](std::string_view n) { return n; });
    return text;
}

const std::string& insertSQL() {
    static const std::string text = insertSQL(1);
    return text;
}

std::string insertSQL(std::size_t rows) {
    const std::string row = "(" + list(written, [](std::string_view) { return "?"; }) + ")";
    std::string sql =
        "INSERT INTO calendar (" + writtenList() + ") VALUES ";
    for (std::size_t i = 0; i < rows; ++i) {
        sql += i == 0 ? row : ", " + row;
    }
    return sql;
}

const std::string& updateSQL() {
    static const std::string text =
        "UPDATE calendar SET " + list(written, [](std::string_view n) { return std::string(n) + " = ?"; }) +
        " WHERE autoid = ?";
    return text;
}

std::size_t selectedPosition(std::string_view name) {
    return positionAmong([](const Column&) { return true; }, name);
}

std::size_t writtenPosition(std::string_view name) {
    return positionAmong(written, name);
}

std::string updateSQL(const WrittenSet& columns) {
    std::string sql = "UPDATE calendar SET ";
    std::size_t position = 0;
    bool first = true;
    for (const Column& column : kColumns) {
        if (!written(column)) {
            continue;
        }
        if (columns.test(position++)) {
            sql += first ? "" : ", ";
            sql += column.name;
            sql += " = ?";
            first = false;
        }
    }
    sql += " WHERE autoid = ?";
    return sql;
}

std::vector<SQLValue> writeValues(const CalendarEvent& event) {
    std::vector<SQLValue> values;
    values.reserve(kColumns.size());
    for (const Column& column : kColumns) {
        if (written(column)) {
            values.push_back(column.write(event));
        }
    }
    return values;
}

} // namespace harbinet::eventColumns
