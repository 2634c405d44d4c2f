// One compiled SQLite statement that can be bound, stepped and reset many times.
//
// `SQLiteDB::run` and `SQLiteDB::query` compile a fresh statement per call; bulk writers
// (the instance index rebuild) prepare one with `SQLiteDB::prepare` and reuse it for every
// row inside one transaction. A statement must not outlive the connection that made it.
#pragma once

#include "Store/SQLValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace harbinet {

class SQLiteStatement final {
public:
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    ~SQLiteStatement();

    // Binds `value` to the 1-based parameter `index`. Text is bound with its byte length,
    // so a NUL inside it is kept; SQLite copies it before returning.
    void bind(int index, const SQLValue& value);
    // Binds the values to parameters 1, 2, 3 … in order.
    void bindAll(const std::vector<SQLValue>& values);
    // As `bind` and `bindAll`, but a text is not copied (see `bindText`): for values that
    // outlive the step, such as the binds of `SQLiteDB::run`, which would otherwise be copied
    // once more for every row written.
    void bindBorrowed(int index, const SQLValue& value);
    void bindAllBorrowed(const std::vector<SQLValue>& values);

    // Binds without building an SQLValue, for writers of many rows. `bindText` does not copy:
    // the bytes must stay valid and unchanged until the statement has been stepped and reset.
    void bindInt64(int index, std::int64_t value);
    void bindText(int index, std::string_view text);
    void bindNull(int index);

    // Advances one step: true when a row is ready, false when the statement is done.
    // Any other result throws "<database message> in <SQL>".
    bool step();
    // Makes the statement ready to run again and clears its bindings.
    void reset();

    int columnCount() const;
    std::string columnName(int column) const;
    // The value of a column of the current row (see `SQLiteDB::query` for the mapping).
    SQLValue column(int column) const;
    // The current row keyed by column name.
    SQLRow row() const;
    // The bytes of a column of the current row as SQLite gives them as text, without the
    // repair `column` makes: what a text bound to find the row matched. Valid until the next
    // step or reset; empty for NULL.
    std::string_view storedText(int column) const;

    const std::string& sql() const { return sql_; }

private:
    friend class SQLiteDB;
    SQLiteStatement(sqlite3* db, sqlite3_stmt* stmt, std::string_view sql);

    [[noreturn]] void fail() const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
};

} // namespace harbinet
