// The `calendar` table's columns in one place.
//
// Each column names how an event's value is written to it and read back from it, so the
// select list, the insert and update statements, the row binder and the row reader all come
// from this one table: a new column is one new entry. Reads take the columns by position in
// the table's order (the month grid and the rebuild read thousands of rows), so every read
// selects `eventColumns::selectList()`.
#pragma once

#include "Records/CalendarEvent.h"
#include "Store/SQLValue.h"

#include <bitset>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet::eventColumns {

struct Column {
    std::string_view name;
    // The stored value of this column for an event; null for the row id, which is never
    // written.
    SQLValue (*write)(const CalendarEvent&);
    // Sets the event's field from the stored value; a NULL or unreadable value sets the
    // field's default.
    void (*read)(CalendarEvent&, const SQLValue&);
};

// Every column, the row id first.
std::span<const Column> all();

// "autoid, subject, …": the columns every read selects, in the table's order.
const std::string& selectList();

// "subject, note, …": the written columns, in the order of `writeValues`.
const std::string& writtenList();

// "INSERT INTO calendar (<written columns>) VALUES (?, …)".
const std::string& insertSQL();
// The same for `rows` rows at once: "… VALUES (?, …), (?, …), …".
std::string insertSQL(std::size_t rows);

// "UPDATE calendar SET <column> = ?, … WHERE autoid = ?".
const std::string& updateSQL();

// Every column but the row id is written.
constexpr std::size_t writtenCount = 32;
// Some of the written columns: bit i stands for the i-th value of `writeValues`.
using WrittenSet = std::bitset<writtenCount>;

// The position in `selectList` of the column `name`; throws std::out_of_range for a name that is
// not one.
std::size_t selectedPosition(std::string_view name);

// The position in `writeValues` of the written column `name`; throws std::out_of_range for a
// name that is not one.
std::size_t writtenPosition(std::string_view name);

// "UPDATE calendar SET <column> = ?, … WHERE autoid = ?" for the chosen columns only, in the
// order of `writeValues`.
std::string updateSQL(const WrittenSet& columns);

// The values of the written columns in the order of `insertSQL`/`updateSQL`.
std::vector<SQLValue> writeValues(const CalendarEvent& event);

// The event of one row, reading the value of the column at each position through
// `valueAt(position)`.
template <class ValueAt> CalendarEvent read(ValueAt&& valueAt) {
    CalendarEvent event;
    const auto columns = all();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i].read(event, valueAt(static_cast<int>(i)));
    }
    return event;
}

} // namespace harbinet::eventColumns
