// The store's guarded writes for the sync engine; see SyncWrites.h.
//
// A sync reads rows, talks to a server for seconds, and then writes what it learned, while
// the user may save, delete or restore the same rows, or remove the whole source, in between.
// Each write here therefore re-checks, under the store's mutex and inside its own
// transaction, that what the sync read still holds: an existing row is written only while its
// local-change stamp (`modifiedPC`, which every local save, delete and restore moves) still
// equals the stamp the sync read, and rows are inserted only while their source exists. A
// user's edit made during a sync is thus never overwritten or undone (it stays dirty and is
// pushed next time), and a removed source never comes back.
#include "Store/SyncWrites.h"

#include "Store/EventColumns.h"
#include "Store/StoredText.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>

namespace harbinet {
namespace {

// The stored `modifiedPC` of a row, or none when the row does not exist.
std::optional<std::int64_t> storedStamp(SQLiteDB& db, std::int64_t id) {
    return db.withStatement("SELECT modifiedPC FROM calendar WHERE autoid = ?",
                            [&](SQLiteStatement& statement) -> std::optional<std::int64_t> {
                                statement.bindInt64(1, id);
                                if (!statement.step()) {
                                    return std::nullopt;
                                }
                                // An absent stamp reads as the instant 0, as the row reader does.
                                return statement.column(0).int64().value_or(0);
                            });
}

// The columns the calendar table's indexes cover (ix_cal_ext and ix_cal_parent, see Schema.cpp).
constexpr std::array<std::string_view, 3> indexedColumns{"sourceId", "externalId", "parentId"};

// The usual update of a guarded write, made once. It writes every column but the indexed ones
// and checks in its WHERE clause what would otherwise be read first: the stamp (as an integer,
// the only way this store writes it) and that the indexed columns hold exactly the event's
// values (`IS` against a column of text or integer affinity compares kind and bytes). So it is
// one statement, and SQLite maintains no index for it.
struct GuardedUpdate {
    eventColumns::WrittenSet keysKept; // every written column but the indexed ones
    std::array<std::size_t, indexedColumns.size()> keyPositions{}; // in writeValues
    std::string keysKeptSQL;
};

const GuardedUpdate& guardedUpdate() {
    static const GuardedUpdate statements = [] {
        GuardedUpdate made;
        made.keysKept.set();
        std::string guard = " AND modifiedPC = ?";
        for (std::size_t i = 0; i < indexedColumns.size(); ++i) {
            made.keyPositions[i] = eventColumns::writtenPosition(indexedColumns[i]);
            made.keysKept.reset(made.keyPositions[i]);
            guard += " AND ";
            guard += indexedColumns[i];
            guard += " IS ?";
        }
        made.keysKeptSQL = eventColumns::updateSQL(made.keysKept) + guard;
        return made;
    }();
    return statements;
}

// The usual update of a guarded write (see GuardedUpdate); false when it wrote nothing.
bool updateKeepingKeys(SQLiteDB& db, const CalendarEvent& event, const std::vector<SQLValue>& values) {
    const GuardedUpdate& statements = guardedUpdate();
    db.withStatement(statements.keysKeptSQL, [&](SQLiteStatement& update) {
        int parameter = 1;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (statements.keysKept.test(i)) {
                update.bindBorrowed(parameter++, values[i]);
            }
        }
        update.bindInt64(parameter++, *event.autoid);
        update.bindInt64(parameter++, millisSinceEpoch(event.modifiedPC));
        for (const std::size_t position : statements.keyPositions) {
            update.bindBorrowed(parameter++, values[position]);
        }
        update.step();
    });
    return db.changes() > 0;
}

// Writes `event` over its row while the row's `modifiedPC` still equals the event's (the stamp
// the sync read); a row gone meanwhile stays gone. The row ends as a write of every column
// leaves it; only a row whose indexed columns change (or whose stamp is not stored as an
// integer) takes the whole-row update.
// True when the row was written.
bool updateUnlessEdited(SQLiteDB& db, const CalendarEvent& event, const std::vector<SQLValue>& values) {
    if (updateKeepingKeys(db, event, values)) {
        return true;
    }
    const auto stamp = storedStamp(db, *event.autoid);
    if (!stamp || *stamp != millisSinceEpoch(event.modifiedPC)) {
        return false; // gone, or edited since it was read
    }
    db.withStatement(eventColumns::updateSQL(), [&](SQLiteStatement& update) {
        update.bindAllBorrowed(values);
        update.bindInt64(static_cast<int>(values.size()) + 1, *event.autoid);
        update.step();
    });
    return true;
}

// ---- Bases --------------------------------------------------------------------------------
//
// `sync_base` has the written columns of `calendar` under the row's id, so a base is written
// and read with the event column table like the row itself. It is made by the first write that
// keeps a base rather than by a migration: a file that never syncs keeps its layout, and an
// older build still opens a file that has one.

const std::string& baseTableSQL() {
    static const std::string sql = "CREATE TABLE IF NOT EXISTS sync_base (autoid INTEGER PRIMARY KEY, " +
                                   eventColumns::writtenList() + ")";
    return sql;
}

const std::string& writeBaseSQL() {
    static const std::string sql = [] {
        std::string parameters;
        for (std::size_t i = 0; i < eventColumns::writtenCount; ++i) {
            parameters += ", ?";
        }
        return "INSERT OR REPLACE INTO sync_base (autoid, " + eventColumns::writtenList() + ") VALUES (?" +
               parameters + ")";
    }();
    return sql;
}

// The base of row `id` is `values` (the written columns of an event, in their order).
void writeBase(SQLiteDB& db, std::int64_t id, const std::vector<SQLValue>& values) {
    db.withStatement(writeBaseSQL(), [&](SQLiteStatement& statement) {
        statement.bindInt64(1, id);
        for (std::size_t i = 0; i < values.size(); ++i) {
            statement.bindBorrowed(static_cast<int>(i) + 2, values[i]);
        }
        statement.step();
    });
}

// Rows inserted after `lastIdBefore` that are clean copies of a service's items become their own
// bases. AUTOINCREMENT gives every new row an id above every id the table ever held.
void baseInsertedRows(SQLiteDB& db, std::int64_t lastIdBefore) {
    static const std::string sql = "INSERT OR REPLACE INTO sync_base SELECT autoid, " +
                                   eventColumns::writtenList() +
                                   " FROM calendar WHERE autoid > ? AND dirty = 0 AND qmxdeleted = 0 AND "
                                   "externalId IS NOT NULL";
    db.run(sql, {lastIdBefore});
}

std::int64_t lastRowId(SQLiteDB& db) {
    const auto rows = db.query("SELECT MAX(autoid) AS last FROM calendar");
    if (rows.empty()) {
        return 0;
    }
    const auto it = rows.front().find("last");
    return it == rows.front().end() ? 0 : it->second.int64().value_or(0);
}

// New rows inserted by one statement: for each statement SQLite also opens and closes its
// cursors and reads and writes the table's AUTOINCREMENT counter, which costs more than the row.
// Sixteen rows of 32 values stay far below any build's limit of bound parameters.
constexpr std::size_t rowsPerInsert = 16;

// Inserts the events in their order (so their ids ascend in it as with one insert each), whole
// batches of `rowsPerInsert` first, then the rest one by one.
void insertAll(SQLiteDB& db, const std::vector<const CalendarEvent*>& events) {
    static const std::string batchSQL = eventColumns::insertSQL(rowsPerInsert);
    std::size_t next = 0;
    for (; events.size() - next >= rowsPerInsert; next += rowsPerInsert) {
        std::vector<SQLValue> values;
        values.reserve(rowsPerInsert * eventColumns::writtenCount);
        for (std::size_t i = next; i < next + rowsPerInsert; ++i) {
            std::ranges::move(eventColumns::writeValues(*events[i]), std::back_inserter(values));
        }
        db.run(batchSQL, values);
    }
    for (; next < events.size(); ++next) {
        db.run(eventColumns::insertSQL(), eventColumns::writeValues(*events[next]));
    }
}

// Ids looked up by one statement (`externalId IN (?, …)`): one statement per batch instead of one
// per id, whose set-up and tear-down cost more than the lookup, while SQLite still finds each id
// through the index. Far below any build's limit of bound parameters.
constexpr std::size_t idsPerRead = 500;

// "?, ?, …" with `count` parameters.
std::string parameterList(std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        list += i == 0 ? "?" : ", ?";
    }
    return list;
}

bool sourceExists(SQLiteDB& db, const std::string& sourceId) {
    return !db.query("SELECT 1 FROM source WHERE id = ?", {sourceId}).empty();
}

std::string encodeState(const std::map<std::string, std::string>& state) {
    try {
        return nlohmann::json(state).dump();
    } catch (const nlohmann::json::exception&) {
        return "{}"; // a value that is not UTF-8
    }
}

} // namespace

void SyncWrites::ensureSyncBaseLocked() {
    if (syncBaseReady_) {
        return;
    }
    db_->run(baseTableSQL());
    db_->exec("CREATE TRIGGER IF NOT EXISTS sync_base_follows AFTER DELETE ON calendar "
              "BEGIN DELETE FROM sync_base WHERE autoid = old.autoid; END");
    syncBaseReady_ = true;
}

bool SyncWrites::saveAllUnlessEdited(const std::vector<CalendarEvent>& events, const std::string& sourceId,
                                     const std::vector<CalendarEvent>& agreed) {
    return locked([&] {
        try {
            return withTransaction([&] {
                if (!sourceExists(*db_, sourceId)) {
                    return false;
                }
                ensureSyncBaseLocked();
                // New rows go in after the updates: an update never touches a row this call inserts.
                std::vector<const CalendarEvent*> inserts;
                for (const auto& event : events) {
                    if (!event.autoid || *event.autoid < 1) {
                        inserts.push_back(&event);
                        continue;
                    }
                    const auto values = eventColumns::writeValues(event);
                    if (!updateUnlessEdited(*db_, event, values)) {
                        continue;
                    }
                    if (!event.dirty && event.externalId) {
                        writeBase(*db_, *event.autoid, values);
                    } else if (const auto base = std::find_if(
                                   agreed.begin(), agreed.end(),
                                   [&](const CalendarEvent& copy) { return copy.autoid == event.autoid; });
                               base != agreed.end()) {
                        writeBase(*db_, *event.autoid, eventColumns::writeValues(*base));
                    }
                }
                const std::int64_t lastIdBefore = inserts.empty() ? 0 : lastRowId(*db_);
                insertAll(*db_, inserts);
                if (!inserts.empty()) {
                    baseInsertedRows(*db_, lastIdBefore);
                }
                return true;
            });
        } catch (...) {
            syncBaseReady_ = false; // a rolled-back transaction may have taken the table back
            throw;
        }
    });
}

void SyncWrites::noteCreatesSent(const std::vector<std::int64_t>& ids, Instant at) {
    if (ids.empty()) {
        return;
    }
    locked([&] {
        withTransaction([&] {
            db_->exec("CREATE TABLE IF NOT EXISTS create_sent (autoid INTEGER PRIMARY KEY, sentAt INTEGER);"
                      "CREATE TRIGGER IF NOT EXISTS create_sent_follows AFTER DELETE ON calendar "
                      "BEGIN DELETE FROM create_sent WHERE autoid = old.autoid; END");
            db_->withStatement("INSERT OR IGNORE INTO create_sent (autoid, sentAt) VALUES (?, ?)",
                               [&](SQLiteStatement& statement) {
                                   for (const std::int64_t id : ids) {
                                       statement.bindInt64(1, id);
                                       statement.bindInt64(2, millisSinceEpoch(at));
                                       statement.step();
                                       statement.reset();
                                   }
                               });
        });
    });
}

std::unordered_map<std::int64_t, Instant> SyncWrites::createsSent(const std::vector<std::int64_t>& ids) {
    return readLocked([&] {
        std::unordered_map<std::int64_t, Instant> found;
        if (ids.empty() || db_->query("SELECT 1 FROM sqlite_master WHERE name = 'create_sent'").empty()) {
            return found;
        }
        db_->withStatement("SELECT sentAt FROM create_sent WHERE autoid = ?",
                           [&](SQLiteStatement& statement) {
                               for (const std::int64_t id : ids) {
                                   statement.bindInt64(1, id);
                                   if (statement.step()) {
                                       if (const auto at = statement.column(0).int64()) {
                                           found.emplace(id, instantFromMillis(*at));
                                       }
                                   }
                                   statement.reset();
                               }
                           });
        return found;
    });
}

void SyncWrites::forgetCreatesSent(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return;
    }
    locked([&] {
        if (db_->query("SELECT 1 FROM sqlite_master WHERE name = 'create_sent'").empty()) {
            return;
        }
        withTransaction([&] {
            for (const std::int64_t id : ids) {
                db_->run("DELETE FROM create_sent WHERE autoid = ?", {id});
            }
        });
    });
}

std::unordered_map<std::int64_t, CalendarEvent> SyncWrites::syncBases(const std::vector<std::int64_t>& ids) {
    static const std::string select =
        "SELECT " + eventColumns::selectList() + " FROM sync_base WHERE autoid = ?";
    return readLocked([&] {
        std::unordered_map<std::int64_t, CalendarEvent> found;
        if (ids.empty() || db_->query("SELECT 1 FROM sqlite_master WHERE name = 'sync_base'").empty()) {
            return found;
        }
        db_->withStatement(select, [&](SQLiteStatement& statement) {
            for (const std::int64_t id : ids) {
                statement.bindInt64(1, id);
                if (statement.step()) {
                    found.emplace(
                        id, eventColumns::read([&](int position) { return statement.column(position); }));
                }
                statement.reset();
            }
        });
        return found;
    });
}

void SyncWrites::purgeUnlessEdited(const std::vector<std::pair<std::int64_t, Instant>>& rows) {
    if (rows.empty()) {
        return;
    }
    locked([&] {
        withTransaction([&] {
            for (const auto& [id, stamp] : rows) {
                const auto stored = storedStamp(*db_, id);
                if (!stored || *stored != millisSinceEpoch(stamp)) {
                    continue;
                }
                db_->run("DELETE FROM calendar WHERE autoid = ? OR parentId = ?", {id, id});
            }
        });
    });
}

bool SyncWrites::recordPush(std::int64_t id, const std::optional<std::string>& externalId,
                            const std::optional<std::string>& etag, Instant pushedStamp,
                            const CalendarEvent* pushed) {
    return locked([&] {
        const auto record = [&] {
            // The remote id is kept even when the row was edited meanwhile: the next push must
            // update the item it just created, not create it a second time.
            db_->run("UPDATE calendar SET externalId = COALESCE(?, externalId), etag = COALESCE(?, etag), "
                     "dirty = CASE WHEN modifiedPC = ? THEN 0 ELSE dirty END WHERE autoid = ?",
                     {externalId, etag, millisSinceEpoch(pushedStamp), id});
            const bool found = db_->changes() > 0;
            if (found && pushed) {
                ensureSyncBaseLocked();
                CalendarEvent base = *pushed;
                base.externalId = externalId ? externalId : pushed->externalId;
                base.etag = etag ? etag : pushed->etag;
                base.dirty = false;
                writeBase(*db_, id, eventColumns::writeValues(base));
            }
            return found;
        };
        if (!pushed) {
            return record();
        }
        try {
            return withTransaction(record);
        } catch (...) {
            syncBaseReady_ = false;
            throw;
        }
    });
}

bool SyncWrites::addExceptionDate(std::int64_t id, const std::string& dayKey) {
    return locked([&] {
        const auto rows = db_->query("SELECT exceptionDates FROM calendar WHERE autoid = ?", {id});
        if (rows.empty()) {
            return false;
        }
        const auto it = rows.front().find("exceptionDates");
        const auto text = it == rows.front().end() ? std::nullopt : it->second.string();
        auto dates = storedText::splitDays(text.value_or(""));
        if (std::find(dates.begin(), dates.end(), dayKey) != dates.end()) {
            return false;
        }
        dates.push_back(dayKey);
        std::string joined;
        for (const auto& date : dates) {
            joined += joined.empty() ? date : "," + date;
        }
        db_->run("UPDATE calendar SET exceptionDates = ? WHERE autoid = ?", {joined, id});
        return true;
    });
}

std::unordered_map<std::string, CalendarEvent>
SyncWrites::eventsByExternalId(const std::string& sourceId, const std::vector<std::string>& externalIds) {
    static const std::string select =
        eventSelect(" WHERE sourceId = ? AND externalId IN (" + parameterList(idsPerRead) + ")");
    static const int externalIdColumn = static_cast<int>(eventColumns::selectedPosition("externalId"));
    return locked([&] {
        std::unordered_map<std::string, CalendarEvent> found;
        if (externalIds.empty()) {
            return found;
        }
        found.reserve(externalIds.size());
        // One read transaction for all lookups: each lookup on its own would take and release
        // the database's read lock, which costs more than the lookup.
        inTransaction(
            *db_, "BEGIN",
            [&] {
                db_->withStatement(select, [&](SQLiteStatement& statement) {
                    for (std::size_t first = 0; first < externalIds.size(); first += idsPerRead) {
                        // Parameters left unbound in the last batch are NULL, which matches no row.
                        statement.bindText(1, sourceId);
                        const std::size_t count = std::min(idsPerRead, externalIds.size() - first);
                        for (std::size_t i = 0; i < count; ++i) {
                            statement.bindText(static_cast<int>(i) + 2, externalIds[first + i]);
                        }
                        while (statement.step()) {
                            // Matched byte for byte, so the stored text is the id that was asked for.
                            std::string externalId(statement.storedText(externalIdColumn));
                            const auto existing = found.find(externalId);
                            if (existing != found.end() &&
                                existing->second.autoid <= statement.column(0).int64()) {
                                continue; // the single lookup gives the first row of an id stored twice
                            }
                            found.insert_or_assign(
                                std::move(externalId),
                                eventColumns::read([&](int position) { return statement.column(position); }));
                        }
                        statement.reset();
                    }
                });
            },
            [] {});
        return found;
    });
}

std::vector<SyncWrites::SyncedRow> SyncWrites::syncedRows(const std::string& sourceId) {
    return readLocked([&] {
        return db_->withStatement(
            "SELECT autoid, externalId, modifiedPC, dirty FROM calendar WHERE sourceId = ?",
            [&](SQLiteStatement& statement) {
                std::vector<SyncedRow> rows;
                statement.bindText(1, sourceId);
                while (statement.step()) {
                    // Read like the row reader reads these columns, so a stamp compares equal.
                    rows.push_back(SyncedRow{statement.column(0).int64().value_or(0),
                                             statement.column(1).string(),
                                             instantFromMillis(statement.column(2).int64().value_or(0)),
                                             statement.column(3).int64().value_or(0) != 0});
                }
                return rows;
            });
    });
}

std::vector<std::string> SyncWrites::categoryNames(const std::string& sourceId) {
    return readLocked([&] {
        // The same condition as `events(sourceId)`, so the rows come in the same order.
        return db_->withStatement(
            "SELECT qmxcategory, multiCategory FROM calendar WHERE sourceId = ? AND qmxdeleted = 0",
            [&](SQLiteStatement& statement) {
                std::vector<std::string> names;
                std::unordered_set<std::string> listed;
                const auto add = [&](std::string name) {
                    if (listed.insert(name).second) {
                        names.push_back(std::move(name));
                    }
                };
                statement.bindText(1, sourceId);
                while (statement.step()) {
                    // As the row reader: the full list when stored, else the primary category.
                    auto all = storedText::splitCategories(statement.column(1).string().value_or(""));
                    if (!all.empty()) {
                        for (auto& name : all) {
                            add(std::move(name));
                        }
                    } else if (auto primary = statement.column(0).string(); primary && !primary->empty()) {
                        add(std::move(*primary));
                    }
                }
                return names;
            });
    });
}

bool SyncWrites::saveSyncStatus(const std::string& sourceId,
                                const std::map<std::string, std::string>& syncState,
                                std::optional<Instant> lastSync,
                                const std::optional<std::string>& lastError) {
    const std::optional<std::int64_t> lastSyncMs =
        lastSync ? std::optional<std::int64_t>(millisSinceEpoch(*lastSync)) : std::nullopt;
    return locked([&] {
        db_->run("UPDATE source SET syncState = ?, lastSyncUTC = COALESCE(?, lastSyncUTC), lastError = ? "
                 "WHERE id = ?",
                 {encodeState(syncState), lastSyncMs, lastError, sourceId});
        return db_->changes() > 0;
    });
}

} // namespace harbinet
