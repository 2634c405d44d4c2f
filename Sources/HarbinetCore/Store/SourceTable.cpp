// The store's sources and their calendars; see SourceTable.h.
#include "Store/SourceTable.h"

#include "Records/LocalSource.h"
#include "Store/StoredText.h"
#include "Util/OutsideJson.h"

#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace harbinet {

using storedText::flagColumn;
using storedText::instantColumn;
using storedText::intColumn;
using storedText::textColumn;

namespace {

// Loads and stores the source and source_calendar rows, turning each row into a Source or
// SourceCalendar by column name. Reads take the mutex through readLocked and hand over to the
// Locked methods, which expect it held; the mutex is not recursive, so work running inside locked
// must not call a public method. Writes of several statements add withTransaction, so a failure
// leaves the old rows in place. Sync state travels as JSON text through encodeSyncState and
// decodeSyncState.
std::int64_t flag(bool value) {
    return value ? 1 : 0;
}

std::map<std::string, std::string> decodeSyncState(const std::optional<std::string>& text) {
    std::map<std::string, std::string> state;
    if (!text) {
        return state;
    }
    const auto json = outsideJson::parse(*text);
    if (!json || !json->is_object()) {
        return state;
    }
    for (const auto& [key, value] : json->items()) {
        if (!value.is_string()) {
            // One value that is not text discards the whole state, not just its own entry:
            // {"a":"x","b":1} reads as empty, not as a alone.
            return {};
        }
        state.emplace(key, value.get<std::string>());
    }
    return state;
}

std::string encodeSyncState(const std::map<std::string, std::string>& state) {
    try {
        return nlohmann::json(state).dump();
    } catch (const nlohmann::json::exception&) {
        return "{}"; // a key or value that is not UTF-8
    }
}

// Gives none when the kind is NULL or unknown, and sourcesLocked then leaves the row out of its
// list while it stays in the table. The interval of 15 stands in for a NULL only, so the local
// source keeps its stored 0.
std::optional<Source> sourceFromRow(const SQLRow& row) {
    const auto kindText = textColumn(row, "kind");
    const auto kind = kindText ? sourceKind::fromRawValue(*kindText) : std::nullopt;
    if (!kind) {
        return std::nullopt;
    }
    return Source(textColumn(row, "id").value_or(""), *kind, textColumn(row, "displayName"),
                  textColumn(row, "account").value_or(""), flagColumn(row, "enabled"),
                  static_cast<int>(intColumn(row, "syncIntervalMin").value_or(15)),
                  decodeSyncState(textColumn(row, "syncState")), instantColumn(row, "lastSyncUTC"),
                  textColumn(row, "lastError"));
}

SourceCalendar calendarFromRow(const SQLRow& row) {
    SourceCalendar calendar{
        .id = textColumn(row, "id").value_or(""),
        .sourceId = textColumn(row, "sourceId").value_or(""),
        .remoteId = textColumn(row, "remoteId").value_or(""),
        .name = textColumn(row, "name").value_or(""),
        .colorInt = std::nullopt,
        .included = flagColumn(row, "included"),
        .readOnly = flagColumn(row, "readOnly"),
    };
    if (const auto color = intColumn(row, "colorInt")) {
        // Keeps the low 32 bits, so a colour stored as a negative number reads like its unsigned
        // form: -1 and 4294967295 both mask to 0xFFFFFFFF.
        calendar.colorInt = static_cast<Argb>(static_cast<std::uint64_t>(*color) & 0xFFFFFFFFu);
    }
    return calendar;
}

} // namespace

std::vector<Source> SourceTable::sourcesLocked() {
    std::vector<Source> sources;
    for (const auto& row :
         db_->query("SELECT * FROM source ORDER BY CASE id WHEN 'local' THEN 0 ELSE 1 END, displayName")) {
        if (auto source = sourceFromRow(row)) {
            sources.push_back(std::move(*source));
        }
    }
    return sources;
}

std::vector<Source> SourceTable::sources() {
    return readLocked([&] { return sourcesLocked(); });
}

// Searches the list sources returns, so a row of unknown kind or a database error gives none here
// too. The move takes the match out of that temporary list instead of copying it.
std::optional<Source> SourceTable::source(const std::string& id) {
    for (auto& source : sources()) {
        if (source.id == id) {
            return std::move(source);
        }
    }
    return std::nullopt;
}

// One upsert, so it needs no transaction of its own. An unset lastSync clears the stored time,
// whereas saveSyncStatus in SyncWrites keeps it.
void SourceTable::saveSource(const Source& source) {
    const std::optional<std::int64_t> lastSync =
        source.lastSync ? std::optional<std::int64_t>(millisSinceEpoch(*source.lastSync)) : std::nullopt;
    locked([&] {
        db_->run("INSERT INTO source (id, kind, displayName, account, enabled, syncIntervalMin, syncState, "
                 "lastSyncUTC, lastError) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                 "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, displayName = excluded.displayName, "
                 "account = excluded.account, enabled = excluded.enabled,\n"
                 "  syncIntervalMin = excluded.syncIntervalMin, syncState = excluded.syncState, "
                 "lastSyncUTC = excluded.lastSyncUTC, lastError = excluded.lastError",
                 {source.id, sourceKind::rawValue(source.kind), source.displayName, source.account,
                  flag(source.enabled), source.syncIntervalMin, encodeSyncState(source.syncState), lastSync,
                  source.lastError});
    });
}

void SourceTable::deleteSource(const std::string& id) {
    if (id == localSourceId) {
        return;
    }
    // Once this commits, a sync still under way cannot bring the source's events back:
    // saveAllUnlessEdited looks for the source row first and writes nothing without it.
    locked([&] {
        withTransaction([&] {
            db_->run("DELETE FROM calendar WHERE sourceId = ?", {id});
            db_->run("DELETE FROM source_calendar WHERE sourceId = ?", {id});
            db_->run("DELETE FROM source WHERE id = ?", {id});
        });
    });
}

// ---- Source calendars -------------------------------------------------------------------

std::vector<SourceCalendar> SourceTable::calendarsLocked(const std::string& sourceId) {
    std::vector<SourceCalendar> calendars;
    for (const auto& row : db_->query(
             "SELECT * FROM source_calendar WHERE sourceId = ? ORDER BY name COLLATE NOCASE", {sourceId})) {
        calendars.push_back(calendarFromRow(row));
    }
    return calendars;
}

std::vector<SourceCalendar> SourceTable::calendars(const std::string& sourceId) {
    return readLocked([&] { return calendarsLocked(sourceId); });
}

void SourceTable::setCalendars(const std::vector<SourceCalendar>& calendars, const std::string& sourceId) {
    // The user's choices by remote id; when two rows share a remote id the first read wins.
    std::unordered_map<std::string, bool> chosen;
    for (const auto& calendar : this->calendars(sourceId)) {
        chosen.emplace(calendar.remoteId, calendar.included);
    }
    locked([&] {
        withTransaction([&] {
            // Clears the list so that calendars missing from the new one disappear. If a later
            // insert throws, the rollback restores the old rows.
            db_->run("DELETE FROM source_calendar WHERE sourceId = ?", {sourceId});
            auto insert = db_->prepare("INSERT INTO source_calendar (id, sourceId, remoteId, name, colorInt, "
                                       "included, readOnly) VALUES (?, ?, ?, ?, ?, ?, ?)");
            for (const auto& calendar : calendars) {
                // A calendar the user hid stays hidden even when the new list marks it included; a
                // remote id not seen before takes the flag from the list.
                const auto choice = chosen.find(calendar.remoteId);
                const bool included = choice != chosen.end() ? choice->second : calendar.included;
                // Uses the copying bind because this temporary list is gone before step runs; with
                // bindAllBorrowed the statement would point at freed text.
                insert.bindAll(
                    {calendar.id, sourceId, calendar.remoteId, calendar.name,
                     calendar.colorInt ? SQLValue(static_cast<std::int64_t>(*calendar.colorInt)) : SQLValue(),
                     flag(included), flag(calendar.readOnly)});
                insert.step();
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so the next row depends on this.
                insert.reset();
            }
        });
    });
}

// An unknown id changes no row and raises no error. The flag set here is what setCalendars carries
// over by remote id.
void SourceTable::setCalendarIncluded(const std::string& calendarId, bool included) {
    locked([&] {
        db_->run("UPDATE source_calendar SET included = ? WHERE id = ?", {flag(included), calendarId});
    });
}

} // namespace harbinet
