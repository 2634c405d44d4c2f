// One open SQLite connection: the only code in the system that talks to SQLite.
//
// Opened read-write (created when missing) or read-only, in full-mutex (serialised) mode, with a 3-second
// busy timeout, write-ahead logging and foreign keys switched on. A file nobody may write can be
// opened as unchanging (SQLite's `immutable` URI parameter): no lock is taken and no -wal or
// -shm file is made beside it. `exec` runs constant SQL
// text only (migrations, transaction control, pragmas); everything that carries a value goes
// through `run`, `query` or a prepared `SQLiteStatement` with bound parameters. There is no
// lock here: the store serialises every call.
//
// `run`, `query` and `withStatement` keep each statement they compile, keyed by its text, and
// reuse it on the next call with the same text: a sync writes thousands of rows with the same
// few statements, and compiling one costs more than running it. A kept statement is reset
// (unbound, its read ended) as soon as its call returns, so it never holds a snapshot open.
#pragma once

#include "Store/SQLValue.h"
#include "Store/SQLiteStatement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
    // `readOnlyUnchanging`: read-only, for a file that nobody writes while it is open and whose
    // -wal file (if any) holds nothing: SQLite then reads the file alone, takes no lock and
    // creates no -wal or -shm file beside it. Its TEMP tables can still be written.
    enum class Access { readWrite, readOnly, readOnlyUnchanging };
    // `byCaller`: the owner runs every use of the connection, statements included, under a
    // lock of its own, so SQLite's own lock around each call is left out (it costs a lock
    // and an unlock for every column of every row read).
    enum class Locking { bySQLite, byCaller };

    // Opens or creates the database at `path`; throws SQLiteError ("Can't open <path>: …",
    // or the pragma's exec error after the connection is closed again). A read-only
    // connection neither creates the file nor changes its journal mode.
    explicit SQLiteDB(const std::string& path, Access access = Access::readWrite,
                      Locking locking = Locking::bySQLite);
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

    // Runs `use` with the kept statement of `sql` (compiled on first use), and resets it
    // afterwards, also when `use` throws. A text already in use further up the call stack gets
    // a statement of its own for this call.
    template <class Use> auto withStatement(std::string_view sql, Use&& use) {
        Kept& kept = keep(sql);
        if (kept.inUse) {
            SQLiteStatement own = prepare(sql);
            return std::forward<Use>(use)(own);
        }
        struct Release {
            Kept& kept;
            ~Release() {
                kept.statement.reset();
                kept.inUse = false;
            }
        } release{kept};
        kept.inUse = true;
        return std::forward<Use>(use)(kept.statement);
    }

    // The row id of the last insert and the rows changed by the last statement, read right
    // after `run` under the same lock.
    std::int64_t lastInsertRowId() const;
    std::int64_t changes() const;

    // True when writes through this connection are refused: opened read-only, or SQLite fell
    // back to reading because the file or its file system cannot be written.
    bool isReadOnly() const;

    // While set, a statement that runs long asks `check` every few thousand steps of SQLite's
    // machine and fails with the error "interrupted" once it answers true; the statements
    // after it run as usual. An empty function removes it. A long write (an index made over a
    // big table) can so end when its work is no longer wanted.
    void setInterruptCheck(std::function<bool()> check);

    // Holds every change of the file until `check` has passed: from now on, before a statement
    // that may write (a TEMP table's included) is compiled, or constant SQL holding one is run,
    // `check` is called. While it throws, that statement is not compiled or run and its error
    // goes to the caller; once it returns normally it is never called again. The caller runs
    // the connection under its own lock, so `check` runs under that lock too.
    void holdWritesUntil(std::function<void()> check);

    // Asks `allow` before every commit of this connection (an autocommit statement's included):
    // while it answers false, the transaction is rolled back instead and the statement fails
    // with SQLiteError of kind `replaced`. In write-ahead mode SQLite's automatic checkpoint (at
    // 1000 pages of log, its default) still runs after a commit, and `checkpointed` is called
    // after each one: the only times this connection writes the database file itself. Both run
    // on the committing thread, under the caller's lock; neither may use the connection.
    void watchCommits(std::function<bool()> allow, std::function<void()> checkpointed);

    // When this connection closes, it leaves the -wal file as it is instead of copying it into
    // the database file: for a file that no longer holds what this connection wrote.
    void keepLogOnClose();

private:
    struct Kept {
        SQLiteStatement statement;
        bool inUse = false;
    };
    // Statements kept at once; texts built at run time could otherwise grow the cache without
    // bound, so it is emptied when full.
    static constexpr std::size_t keptLimit = 128;

    Kept& keep(std::string_view sql);
    // Runs the held check (see holdWritesUntil) if one is held.
    void passWriteCheck();

    std::function<void()> writeCheck_;
    std::function<bool()> commitAllowed_;
    std::function<void()> checkpointed_;
    sqlite3* handle_ = nullptr;
    std::function<bool()> interruptCheck_;
    std::unordered_map<std::string, std::unique_ptr<Kept>> kept_;
};

} // namespace harbinet
