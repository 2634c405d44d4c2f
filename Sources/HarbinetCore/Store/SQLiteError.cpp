// The kinds of database failure and their words for the user; see SQLiteError.h.
#include "Store/SQLiteError.h"

#include <filesystem>
#include <sqlite3.h>

namespace harbinet {

SQLiteError::Kind SQLiteError::kindOfCode(int code) {
    // Only the store's check that the file is still its own refuses a commit.
    if (code == SQLITE_CONSTRAINT_COMMITHOOK) {
        return Kind::replaced;
    }
    switch (code & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Kind::readOnly;
    case SQLITE_FULL:
        return Kind::diskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::busy;
    case SQLITE_IOERR:
        return Kind::diskError;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::damaged;
    case SQLITE_CANTOPEN:
        return Kind::cannotOpen;
    default:
        return Kind::other;
    }
}

std::string SQLiteError::plainText(Kind kind) {
    switch (kind) {
    case Kind::readOnly:
        return "The calendar database is read-only, so changes can't be saved.";
    case Kind::diskFull:
        return "The disk is full. Free some space, then try again.";
    case Kind::busy:
        return "Another program is using the calendar database. Try again in a moment.";
    case Kind::diskError:
        return "The disk reported an error while reading or writing the calendar database.";
    case Kind::damaged:
        return "The calendar database file is damaged or is not a calendar database.";
    case Kind::cannotOpen:
        return "The calendar database file couldn't be opened. Check that it exists and that you may read "
               "and write it.";
    case Kind::newerSchema:
        return "The calendar database was last used by a newer version of Harbinet. This version doesn't "
               "know its layout, so it left the file unchanged.";
    case Kind::unknownSchema:
        return "The calendar database file has a layout Harbinet doesn't know, so it was left unchanged.";
    case Kind::replaced:
        return "The calendar database file was moved, deleted or replaced while Harbinet was using it, so "
               "Harbinet stopped saving to it.";
    case Kind::other:
        break;
    }
    return "The calendar database reported an error. The details are in Harbinet's log.";
}

std::string plainStoreError(const std::exception& error) {
    if (const auto* database = dynamic_cast<const SQLiteError*>(&error)) {
        return SQLiteError::plainText(database->kind());
    }
    if (const auto* folder = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return "The folder for the calendar database couldn't be made: " + folder->path1().string() + " (" +
               folder->code().message() + ").";
    }
    return SQLiteError::plainText(SQLiteError::Kind::other);
}

} // namespace harbinet
