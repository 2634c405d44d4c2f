// The instance index's columns in one place.
//
// Each column of `internal_events` names how a row being written binds it and how a row read
// back fills an EventInstance, so the insert, the select, the binder and the reader all come
// from this one table. `id` is only read (SQLite assigns it) and `lastDay` only written (reads
// select by it but the instance does not carry it).
#pragma once

#include "Instances/InstanceBuilder.h"
#include "Records/EventInstance.h"
#include "Store/SQLiteStatement.h"
#include "Util/DayKey.h"

#include <span>
#include <string>
#include <string_view>

namespace harbinet::indexColumns {

// One row on its way into the index, with the values the builder's row does not carry.
struct RowToWrite {
    const instanceBuilder::InstanceRow& row;
    DayKey lastDay;
    std::string_view joinedCategories; // the categories joined by TAB
};

struct Column {
    std::string_view name;
    void (*bind)(SQLiteStatement&, int position, const RowToWrite&); // null: never written
    void (*read)(EventInstance&, const SQLValue&);                   // null: never read
};

std::span<const Column> all();

// "INSERT INTO internal_events (<written columns>) VALUES (?, …)".
const std::string& insertSQL();

// The read columns, comma-separated, each prefixed with `qualifier` (a table alias and a dot),
// for a select that joins the index to other tables and reads their columns after these.
std::string readNames(std::string_view qualifier);
// How many columns `read` takes: a joined table's columns start at this position.
int readCount();

// "SELECT <read columns> FROM internal_events " (a WHERE clause follows).
const std::string& selectSQL();

// Binds every written column of `row` to `insert` (made from `insertSQL`).
void bind(SQLiteStatement& insert, const RowToWrite& row);

// The instance of the current row of a statement made from `selectSQL`; unreadable columns
// take their defaults (0, empty text, no colour, source "local").
EventInstance read(const SQLiteStatement& row);

} // namespace harbinet::indexColumns
