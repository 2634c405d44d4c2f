// One open SQLite connection: the only code in the system that talks to SQLite.
//
// Opened read-write (created when missing) or read-only, in full-mutex (serialised) mode, with a 3-second
// busy timeout, write-ahead logging and foreign keys switched on. `exec` runs constant SQL
// text only (migrations, transaction control, pragmas); everything that carries a value goes
// through `run`, `query` or a prepared `SQLiteStatement` with bound parameters. There is no
// lock here: the store serialises every call.
#pragma once

#include "Store/SQLValue.h"
#include "Store/SQLiteStatement.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace harbinet {

// SQL text fixed at compile time. The constructor is consteval, so only a literal (or
// another compile-time constant) can become one: text built at run time cannot reach `exec`.
class ConstSQL {
public:
    consteval ConstSQL(const char* text) : text_(text) {}
    const char* text() const { return text_; }

private:
    const char* text_;
};

class SQLiteDB final {
public:
    enum class Access { readWrite, readOnly };

    // Opens or creates the database at `path`; throws SQLiteError ("Can't open <path>: …",
    // or the pragma's exec error after the connection is closed again). A read-only
    // connection neither creates the file nor changes its journal mode.
    explicit SQLiteDB(const std::string& path, Access access = Access::readWrite);
    ~SQLiteDB();
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;
    SQLiteDB(SQLiteDB&&) = delete;
    SQLiteDB& operator=(SQLiteDB&&) = delete;

    // Runs constant SQL, possibly several statements; rows are discarded. Throws the
    // database's error text, or "exec failed". Statements before a failing one stay done.
    void exec(ConstSQL sql);

    // Prepares, binds, steps once (a row or done is success) and finalises one statement.
    void run(std::string_view sql, const std::vector<SQLValue>& binds = {});

    // Runs one statement to the end and returns every row in order.
    std::vector<SQLRow> query(std::string_view sql, const std::vector<SQLValue>& binds = {});

    // Compiles one statement for repeated use (only the first statement of the text).
    SQLiteStatement prepare(std::string_view sql);

    // The row id of the last insert and the rows changed by the last statement, read right
    // after `run` under the same lock.
    std::int64_t lastInsertRowId() const;
    std::int64_t changes() const;

    // True when writes through this connection are refused: opened read-only, or SQLite fell
    // back to reading because the file or its file system cannot be written.
    bool isReadOnly() const;

private:
    sqlite3* handle_ = nullptr;
};

} // namespace harbinet
