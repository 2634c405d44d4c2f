// One open SQLite connection: the only code in the system that talks to SQLite.
#include "Store/SQLiteDB.h"

#include "Store/SQLiteError.h"
#include "Util/UrlEncoding.h"

#include <filesystem>
#include <sqlite3.h>
#include <utility>

namespace harbinet {
namespace {

// "file:" URI of `path` with `immutable=1` (SQLite's URI filenames). Every byte outside RFC
// 3986's unreserved set and "/" is percent-encoded, so a "?", "#" or "%" in a folder name stays
// part of the path; the path is made absolute, so the authority part is always empty.
std::string unchangingURI(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (absolute.empty()) {
        absolute = path;
    }
    return "file://" + urlEncoding::percentEncoded(absolute.string(), "/") + "?immutable=1";
}

} // namespace

SQLiteDB::SQLiteDB(const std::string& path, Access access, Locking locking) {
    sqlite3* handle = nullptr;
    const int mode = access == Access::readWrite  ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                     : access == Access::readOnly ? SQLITE_OPEN_READONLY
                                                  : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    const int threading = locking == Locking::byCaller ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    const std::string name = access == Access::readOnlyUnchanging ? unchangingURI(path) : path;
    const int rc = sqlite3_open_v2(name.c_str(), &handle, mode | threading, nullptr);
    if (rc != SQLITE_OK || !handle) {
        const std::string reason = handle ? sqlite3_errmsg(handle) : "open failed";
        sqlite3_close(handle);
        throw SQLiteError("Can't open " + path + ": " + reason, SQLiteError::kindOfCode(rc));
    }
    handle_ = handle;
    sqlite3_busy_timeout(handle_, 3000);
    if (access != Access::readWrite) {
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

void SQLiteDB::watchCommits(std::function<bool()> allow, std::function<void()> checkpointed) {
    commitAllowed_ = std::move(allow);
    checkpointed_ = std::move(checkpointed);
    sqlite3_commit_hook(
        handle_,
        [](void* self) {
            const auto& allowed = static_cast<SQLiteDB*>(self)->commitAllowed_;
            return allowed && !allowed() ? 1 : 0;
        },
        this);
    // Replaces SQLite's own hook, which runs the automatic checkpoint: it is run here the same way.
    sqlite3_wal_hook(
        handle_,
        [](void* self, sqlite3* db, const char* name, int frames) {
            constexpr int autoCheckpointPages = 1000;
            if (frames >= autoCheckpointPages) {
                sqlite3_wal_checkpoint(db, name);
                if (const auto& checkpointed = static_cast<SQLiteDB*>(self)->checkpointed_) {
                    checkpointed();
                }
            }
            return SQLITE_OK;
        },
        this);
}

void SQLiteDB::keepLogOnClose() {
    sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void SQLiteDB::holdWritesUntil(std::function<void()> check) {
    writeCheck_ = std::move(check);
}

void SQLiteDB::passWriteCheck() {
    if (!writeCheck_) {
        return;
    }
    // Taken out while it runs: the check may use this connection itself.
    auto check = std::exchange(writeCheck_, nullptr);
    try {
        check();
    } catch (...) {
        writeCheck_ = std::move(check);
        throw;
    }
}

void SQLiteDB::exec(ConstSQL sql) {
    if (writeCheck_) {
        // Each statement of the text is compiled on its own to learn whether it writes; one
        // that does not compile yet (it names a table an earlier one makes) counts as writing.
        const char* next = sql.text();
        while (next != nullptr && *next != '\0') {
            sqlite3_stmt* stmt = nullptr;
            const char* tail = nullptr;
            const int rc = sqlite3_prepare_v2(handle_, next, -1, &stmt, &tail);
            const bool writes = rc != SQLITE_OK || (stmt != nullptr && sqlite3_stmt_readonly(stmt) == 0);
            sqlite3_finalize(stmt);
            if (writes) {
                passWriteCheck();
                break;
            }
            if (tail == next) {
                break;
            }
            next = tail;
        }
    }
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
    if (writeCheck_ && sqlite3_stmt_readonly(stmt) == 0) {
        try {
            passWriteCheck();
        } catch (...) {
            sqlite3_finalize(stmt);
            throw;
        }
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
