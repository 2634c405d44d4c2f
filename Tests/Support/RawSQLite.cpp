/*
 * Opens a SQLite file directly and runs SQL text on it, turning SQLite's error codes into
 * std::runtime_error. The reading methods compile their SQL through prepare(), whose handle
 * finalizes the statement on every way out, and copy the values before it goes. The object owns
 * its connection from construction to destruction.
 */
#include "Support/RawSQLite.h"

#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace harbinet::test {
namespace {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Compiles only the first statement in `sql`. Empty text or a lone comment gives SQLITE_OK but no
// statement, so that is refused as well.
Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
    }
    return Statement(stmt, &sqlite3_finalize);
}

} // namespace

RawSQLite::RawSQLite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed
        // here: the destructor does not run when the constructor throws.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "open failed";
        sqlite3_close(db_);
        throw std::runtime_error(message);
    }
    // Waits up to 3 seconds for another connection's lock before giving up as busy.
    sqlite3_busy_timeout(db_, 3000);
}

RawSQLite::~RawSQLite() {
    // Statements a test prepared through handle() must be finalized before this, or SQLite refuses
    // to close.
    sqlite3_close(db_);
}

void RawSQLite::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed.
        const std::string message = error ? error : "exec failed";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

std::vector<std::vector<std::optional<std::string>>> RawSQLite::rows(const std::string& sql) {
    auto stmt = prepare(db_, sql);
    std::vector<std::vector<std::optional<std::string>>> result;
    int rc = 0;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
            // The type is asked for first, because reading the text may convert the value.
            if (sqlite3_column_type(stmt.get(), i) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
            } else {
                // The text is fetched before its length, so the length is that of the converted
                // text: the integer 42 gives "42" and 2 bytes.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
                row.emplace_back(
                    std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), i))));
            }
        }
        result.push_back(std::move(row));
    }
    // The loop also ends on an error; only SQLITE_DONE means that every row was read.
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    }
    return result;
}

std::optional<std::string> RawSQLite::text(const std::string& sql) {
    const auto all = rows(sql);
    if (all.empty() || all.front().empty()) {
        throw std::runtime_error("no row for " + sql);
    }
    // No value here means the column is NULL; a missing row has thrown above.
    return all.front().front();
}

std::int64_t RawSQLite::integer(const std::string& sql) {
    auto stmt = prepare(db_, sql);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        throw std::runtime_error("no row for " + sql);
    }
    // SQLite converts the value: NULL reads as 0.
    return sqlite3_column_int64(stmt.get(), 0);
}

std::string RawSQLite::bytes(const std::string& sql) {
    auto stmt = prepare(db_, sql);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        throw std::runtime_error("no row for " + sql);
    }
    // The pointer is null for NULL and for an empty blob alike, so both come back as an empty
    // string.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt.get(), 0));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)))
                : std::string();
}

} // namespace harbinet::test
