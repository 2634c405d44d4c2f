// What every part of the calendar store shares: the one database connection with its kept
// statements, the mutex every public operation holds, the views' read-only connection, and the
// reader of event rows that the events, the sync's writes and the instance index all read with.
//
// Each part of the store (EventTable, CategoryTable, SourceTable, AlarmStateTable, SyncWrites,
// InstanceIndex, IndexUpdates, IndexReads) has StoreCore as a virtual base, so the one
// CalendarStore that composes them all holds one connection and one mutex, and each part's code
// names them as its own. CalendarStore opens and closes the connections; nothing here does.
//
// Threads: a part's public operation takes `mutex_` for its whole duration (`locked`,
// `readLocked`, or `viewRead` for the views' reads, which may take the reader's own mutex
// instead), and never calls another public operation while it holds it.
#pragma once

#include "Records/CalendarEvent.h"
#include "Store/SQLiteDB.h"
#include "Store/SQLiteError.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace harbinet {

class StoreCore {
public:
    StoreCore(const StoreCore&) = delete;
    StoreCore& operator=(const StoreCore&) = delete;
    StoreCore(StoreCore&&) = delete;
    StoreCore& operator=(StoreCore&&) = delete;

protected:
    StoreCore() = default;
    ~StoreCore() = default;

    // Runs `work` with the store's mutex held (the serial queue).
    template <class Work> auto locked(Work&& work) {
        std::lock_guard lock(mutex_);
        return std::forward<Work>(work)();
    }

    // Runs a read of the views on the reader connection (or, without one, on the store's
    // connection under its mutex); a database error gives `fallback`.
    template <class Work, class Result = std::invoke_result_t<Work, SQLiteDB&>>
    Result viewRead(Work&& work, Result fallback = Result{}) {
        std::unique_lock lock(reader_ ? readerMutex_ : mutex_);
        try {
            return std::forward<Work>(work)(reader_ ? *reader_ : *db_);
        } catch (const SQLiteError&) {
            return fallback;
        }
    }

    // Runs a read with the mutex held; a database error gives `fallback`.
    template <class Work, class Result = std::invoke_result_t<Work>>
    Result readLocked(Work&& work, Result fallback = Result{}) {
        std::lock_guard lock(mutex_);
        try {
            return std::forward<Work>(work)();
        } catch (const SQLiteError&) {
            return fallback;
        }
    }

    // Runs `work` between "BEGIN IMMEDIATE" and "COMMIT"; on the first failure rolls back
    // (ignoring a failure of the rollback itself) and rethrows that failure. `beforeCommit`
    // runs last inside the transaction (the rebuild's fault seam). The caller holds the mutex.
    template <class Work> auto withTransaction(Work&& work) {
        return withTransaction(std::forward<Work>(work), [] {});
    }
    template <class Work, class BeforeCommit> auto withTransaction(Work&& work, BeforeCommit&& beforeCommit) {
        return inTransaction(*db_, "BEGIN IMMEDIATE", std::forward<Work>(work),
                             std::forward<BeforeCommit>(beforeCommit));
    }
    // Runs `work` on `db` between `begin` and "COMMIT", rolling back and rethrowing on the first
    // failure; a plain "BEGIN" gives a read one snapshot of the file.
    template <class Work, class BeforeCommit>
    static auto inTransaction(SQLiteDB& db, ConstSQL begin, Work&& work, BeforeCommit&& beforeCommit) {
        db.exec(begin);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
                std::forward<Work>(work)();
                beforeCommit();
                db.exec("COMMIT");
            } else {
                auto result = std::forward<Work>(work)();
                beforeCommit();
                db.exec("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                db.exec("ROLLBACK");
            } catch (...) {
                // The first error is the one reported.
            }
            throw;
        }
    }

    // The events of the rows `sql` selects with `binds`, read on the store's connection (the
    // caller holds the mutex) or on `db`; a database error throws.
    std::vector<CalendarEvent> eventsLocked(std::string_view sql, const std::vector<SQLValue>& binds);
    static std::vector<CalendarEvent> eventsOn(SQLiteDB& db, std::string_view sql,
                                               const std::vector<SQLValue>& binds);
    // "SELECT <the 33 event columns> FROM calendar" followed by `where`.
    static std::string eventSelect(std::string_view where);

    bool readOnly_ = false; // the file could only be opened for reading (see CalendarStore)
    std::mutex mutex_;
    std::unique_ptr<SQLiteDB> db_;
    std::mutex readerMutex_;
    std::unique_ptr<SQLiteDB> reader_; // none: the views read on `db_`
};

} // namespace harbinet
