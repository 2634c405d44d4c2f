// One open SQLite connection: the only code in the system that talks to SQLite.
#include "Store/SQLiteDB.h"

#include "Store/SQLiteError.h"

#include <sqlite3.h>

namespace harbinet {

SQLiteDB::SQLiteDB(const std::string& path, Access access, Locking locking) {
    sqlite3* handle = nullptr;
    const int mode =
        access == Access::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int threading = locking == Locking::byCaller ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, mode | threading, nullptr);
    if (rc != SQLITE_OK || !handle) {
        const std::string reason = handle ? sqlite3_errmsg(handle) : "open failed";
        sqlite3_close(handle);
        throw SQLiteError("Can't open " + path + ": " + reason, SQLiteError::kindOfCode(rc));
    }
    handle_ = handle;
    sqlite3_busy_timeout(handle_, 3000);
    if (access == Access::readOnly) {
        return;
    }
    try {
        // Switching the journal mode writes the file, which a read-only connection must not.
        if (isReadOnly()) {
            exec("PRAGMA foreign_keys=ON;");
        } else {
            exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
        }
    } catch (...) {
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw;
    }
}

SQLiteDB::~SQLiteDB() {
    kept_.clear();
    // close_v2 defers the close until any statement still alive is finalised.
    sqlite3_close_v2(handle_);
}

void SQLiteDB::exec(ConstSQL sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(handle_, sql.text(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : "exec failed";
        sqlite3_free(error);
        throw SQLiteError(message, SQLiteError::kindOfCode(sqlite3_extended_errcode(handle_)));
    }
    sqlite3_free(error);
}

SQLiteStatement SQLiteDB::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length excludes any terminator, so text after a NUL is never compiled.
    const int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        throw SQLiteError(std::string(sqlite3_errmsg(handle_)) + " in " + std::string(sql),
                          SQLiteError::kindOfCode(sqlite3_extended_errcode(handle_)));
    }
    return SQLiteStatement(handle_, stmt, sql);
}

SQLiteDB::Kept& SQLiteDB::keep(std::string_view sql) {
    const std::string key(sql);
    if (const auto it = kept_.find(key); it != kept_.end()) {
        return *it->second;
    }
    auto kept = std::make_unique<Kept>(Kept{prepare(sql)});
    if (kept_.size() >= keptLimit) {
        // Only statements not in use go: one in use belongs to a caller further up the stack.
        std::erase_if(kept_, [](const auto& entry) { return !entry.second->inUse; });
    }
    return *kept_.emplace(key, std::move(kept)).first->second;
}

// `binds` outlives the statement's use here (it is reset before returning), so texts are not
// copied into it.
void SQLiteDB::run(std::string_view sql, const std::vector<SQLValue>& binds) {
    withStatement(sql, [&](SQLiteStatement& statement) {
        statement.bindAllBorrowed(binds);
        statement.step();
    });
}

std::vector<SQLRow> SQLiteDB::query(std::string_view sql, const std::vector<SQLValue>& binds) {
    return withStatement(sql, [&](SQLiteStatement& statement) {
        statement.bindAllBorrowed(binds);
        std::vector<SQLRow> rows;
        while (statement.step()) {
            rows.push_back(statement.row());
        }
        return rows;
    });
}

std::int64_t SQLiteDB::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(handle_);
}

bool SQLiteDB::isReadOnly() const {
    return sqlite3_db_readonly(handle_, "main") == 1;
}

std::int64_t SQLiteDB::changes() const {
    return sqlite3_changes64(handle_);
}

void SQLiteDB::setInterruptCheck(std::function<bool()> check) {
    interruptCheck_ = std::move(check);
    if (!interruptCheck_) {
        sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
        return;
    }
    // About a millisecond of work between two checks.
    constexpr int stepsBetweenChecks = 10000;
    sqlite3_progress_handler(
        handle_, stepsBetweenChecks,
        [](void* self) { return static_cast<SQLiteDB*>(self)->interruptCheck_() ? 1 : 0; }, this);
}

} // namespace harbinet
