// The database schema and its migrations to version 3.
#include "Store/Schema.h"

#include "Store/SQLiteError.h"

#include <string>

namespace harbinet::schema {

// Creates the tables and brings an older file forward by running the scripts its version number
// says it lacks. migrate reads that number with storedVersion, lets refuseUnknown reject one
// outside 0 to 3, and runs the array from that index in one transaction: a new file gets all three
// scripts, a file at version 1 the last two. Order matters, because later scripts alter tables the
// first creates. The unique alarm index can be built over old rows, since their new instanceUTC is
// NULL and SQLite counts NULLs as distinct.
const std::array<ConstSQL, currentVersion> migrations{
    // Version 0 to 1: every table, with the first indexes.
    "CREATE TABLE IF NOT EXISTS calendar ("
    "autoid INTEGER PRIMARY KEY AUTOINCREMENT, subject TEXT, note TEXT, location TEXT, qmxcategory TEXT, "
    "multiCategory TEXT, allDay INTEGER DEFAULT 0, startTimestampUTC INTEGER, endTimestampUTC INTEGER, "
    "alarmMins INTEGER DEFAULT -1, rrule TEXT, rruleTZ TEXT, exceptionDates TEXT, customDates TEXT, "
    "parentId INTEGER, originalInstanceDate INTEGER, firstInstanceDate INTEGER, lastInstanceDate INTEGER, "
    "eventTZ TEXT, eventTZInfo TEXT, private INTEGER DEFAULT 0, completed INTEGER DEFAULT 0, "
    "busyStatus INTEGER DEFAULT 2, colorInt INTEGER, activityType TEXT, notify INTEGER DEFAULT 0, "
    "externalId TEXT, sourceId TEXT, calendarRemoteId TEXT, etag TEXT, modifiedPC INTEGER, modifiedHH "
    "INTEGER, "
    "createDate INTEGER, qmxdeleted INTEGER DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS ix_cal_ext ON calendar(sourceId, externalId);"
    "CREATE INDEX IF NOT EXISTS ix_cal_parent ON calendar(parentId);"
    "CREATE TABLE IF NOT EXISTS internal_events ("
    "id INTEGER PRIMARY KEY, eventId INTEGER, startUTC INTEGER, endUTC INTEGER, displayDay INTEGER, "
    "isAllDay INTEGER, subject TEXT, colorInt INTEGER, emoji TEXT, multiCategory TEXT, "
    "isHoliday INTEGER DEFAULT 0, isPrivate INTEGER, completed INTEGER);"
    "CREATE INDEX IF NOT EXISTS ix_ie_day ON internal_events(displayDay);"
    "CREATE TABLE IF NOT EXISTS categories (id INTEGER PRIMARY KEY, name TEXT UNIQUE, color TEXT, colorIndex "
    "INTEGER);"
    "CREATE TABLE IF NOT EXISTS alarms (id INTEGER PRIMARY KEY, eventId INTEGER, fireUTC INTEGER, state "
    "INTEGER, "
    "snoozeUntilUTC INTEGER);"
    "CREATE TABLE IF NOT EXISTS source (id TEXT PRIMARY KEY, kind TEXT, displayName TEXT, account TEXT, "
    "enabled INTEGER, syncIntervalMin INTEGER, syncState TEXT, lastSyncUTC INTEGER, lastError TEXT);"
    "CREATE TABLE IF NOT EXISTS source_calendar (id TEXT PRIMARY KEY, sourceId TEXT, remoteId TEXT, name "
    "TEXT, "
    "colorInt INTEGER, included INTEGER DEFAULT 1, readOnly INTEGER DEFAULT 0);",

    // Version 1 to 2: sync columns, index day ranges, alarm states per occurrence, and the
    // local source.
    "ALTER TABLE calendar ADD COLUMN seriesId TEXT;"
    "ALTER TABLE calendar ADD COLUMN dirty INTEGER DEFAULT 0;"
    "ALTER TABLE internal_events ADD COLUMN lastDay INTEGER;"
    "ALTER TABLE internal_events ADD COLUMN location TEXT;"
    "ALTER TABLE internal_events ADD COLUMN sourceId TEXT;"
    "ALTER TABLE internal_events ADD COLUMN hasAlarm INTEGER DEFAULT 0;"
    "ALTER TABLE internal_events ADD COLUMN isRecurring INTEGER DEFAULT 0;"
    "CREATE INDEX IF NOT EXISTS ix_ie_last ON internal_events(lastDay);"
    "ALTER TABLE alarms ADD COLUMN instanceUTC INTEGER;"
    "CREATE UNIQUE INDEX IF NOT EXISTS ix_alarm_inst ON alarms(eventId, instanceUTC);"
    "INSERT OR IGNORE INTO source (id, kind, displayName, account, enabled, syncIntervalMin, syncState) "
    "VALUES ('local', 'local', 'On This Computer', '', 1, 0, '{}');",

    // Version 2 to 3: contacts and activity types.
    "ALTER TABLE calendar ADD COLUMN contacts TEXT;"
    "ALTER TABLE internal_events ADD COLUMN activityType TEXT;"
    "ALTER TABLE internal_events ADD COLUMN contacts TEXT;",
};

// A result without the row, the column or an integer in it leaves 0. SQLite also reports 0 for a
// file whose version was never set, so migrate then starts at the first script.
std::int64_t storedVersion(SQLiteDB& db) {
    const auto rows = db.query("PRAGMA user_version");
    std::int64_t version = 0;
    if (!rows.empty()) {
        if (const auto it = rows.front().find("user_version"); it != rows.front().end()) {
            version = it->second.int64().value_or(0);
        }
    }
    return version;
}

// Returns for 0 through 3 and throws for 4 or -1. 0 has to pass, because a new file has it.
void refuseUnknown(std::int64_t version) {
    if (version > currentVersion) {
        // A newer build's layout: reading it would go wrong quietly (missing or renamed
        // columns) and writing could damage what that build relies on.
        throw SQLiteError("Schema version " + std::to_string(version) + " is newer than " +
                              std::to_string(currentVersion) + ", the newest this build knows",
                          SQLiteError::Kind::newerSchema);
    }
    if (version < 0) {
        // Never written by this system; running scripts over an unknown layout could only
        // damage it.
        throw SQLiteError("Unsupported schema version " + std::to_string(version),
                          SQLiteError::Kind::unknownSchema);
    }
}

void migrate(SQLiteDB& db) {
    const std::int64_t version = storedVersion(db);
    refuseUnknown(version);
    if (version == currentVersion) {
        return;
    }
    // Takes the write lock before the first script, so a lock held by another connection shows up
    // here and not halfway through. A failed BEGIN leaves nothing to roll back, hence its place
    // outside the try.
    db.exec("BEGIN IMMEDIATE");
    try {
        // The cast relies on refuseUnknown having run: -1 would become a huge index, the loop
        // would run nothing, and the file would still be stamped 3.
        for (auto i = static_cast<std::size_t>(version); i < migrations.size(); ++i) {
            db.exec(migrations[i]);
        }
        // SQLite rolls user_version back with the transaction, so number and tables change
        // together. A script run twice would fail on ADD COLUMN. The literal 3 must be raised
        // along with currentVersion.
        db.exec("PRAGMA user_version = 3");
        db.exec("COMMIT");
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (...) {
            // The first error is the one worth reporting.
        }
        // Rethrows the error that ended the outer try; one from ROLLBACK was already dropped by
        // the inner handler.
        throw;
    }
}

} // namespace harbinet::schema
