// The store's guarded writes for the sync engine.
//
// A sync reads rows, talks to a server for seconds, and then writes what it learned, while
// the user may save, delete or restore the same rows, or remove the whole source, in between.
// Each write here therefore re-checks, under the store's mutex and inside its own
// transaction, that what the sync read still holds: an existing row is written only while its
// local-change stamp (`modifiedPC`, which every local save, delete and restore moves) still
// equals the stamp the sync read, and rows are inserted only while their source exists. A
// user's edit made during a sync is thus never overwritten or undone (it stays dirty and is
// pushed next time), and a removed source never comes back.
#include "Store/CalendarStore.h"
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
void updateUnlessEdited(SQLiteDB& db, const CalendarEvent& event) {
    const auto values = eventColumns::writeValues(event);
    if (updateKeepingKeys(db, event, values)) {
        return;
    }
    const auto stamp = storedStamp(db, *event.autoid);
    if (!stamp || *stamp != millisSinceEpoch(event.modifiedPC)) {
        return; // gone, or edited since it was read
    }
    db.withStatement(eventColumns::updateSQL(), [&](SQLiteStatement& update) {
        update.bindAllBorrowed(values);
        update.bindInt64(static_cast<int>(values.size()) + 1, *event.autoid);
        update.step();
    });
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

bool CalendarStore::saveAllUnlessEdited(const std::vector<CalendarEvent>& events,
                                        const std::string& sourceId) {
    return locked([&] {
        return withTransaction([&] {
            if (!sourceExists(*db_, sourceId)) {
                return false;
            }
            // New rows go in after the updates: an update never touches a row this call inserts.
            std::vector<const CalendarEvent*> inserts;
            for (const auto& event : events) {
                if (event.autoid && *event.autoid >= 1) {
                    updateUnlessEdited(*db_, event);
                } else {
                    inserts.push_back(&event);
                }
            }
            insertAll(*db_, inserts);
            return true;
        });
    });
}

void CalendarStore::purgeUnlessEdited(const std::vector<std::pair<std::int64_t, Instant>>& rows) {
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

bool CalendarStore::recordPush(std::int64_t id, const std::optional<std::string>& externalId,
                               const std::optional<std::string>& etag, Instant pushedStamp) {
    return locked([&] {
        // The remote id is kept even when the row was edited meanwhile: the next push must
        // update the item it just created, not create it a second time.
        db_->run("UPDATE calendar SET externalId = COALESCE(?, externalId), etag = COALESCE(?, etag), "
                 "dirty = CASE WHEN modifiedPC = ? THEN 0 ELSE dirty END WHERE autoid = ?",
                 {externalId, etag, millisSinceEpoch(pushedStamp), id});
        return db_->changes() > 0;
    });
}

bool CalendarStore::addExceptionDate(std::int64_t id, const std::string& dayKey) {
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
CalendarStore::eventsByExternalId(const std::string& sourceId, const std::vector<std::string>& externalIds) {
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

std::vector<CalendarStore::SyncedRow> CalendarStore::syncedRows(const std::string& sourceId) {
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

std::vector<std::string> CalendarStore::categoryNames(const std::string& sourceId) {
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

bool CalendarStore::saveSyncStatus(const std::string& sourceId,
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
