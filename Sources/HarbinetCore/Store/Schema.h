// The database schema and its migrations to version 3.
//
// The file's `user_version` is the only record of which scripts have run: script i takes a
// database from version i to i + 1, and each runs exactly once per file, all missing ones in
// one IMMEDIATE transaction. A file at version 3 is used as it is; a later version (a newer
// build's) or a negative one is refused rather than guessed at, and is not written to.
#pragma once

#include "Store/SQLiteDB.h"

#include <array>
#include <cstdint>

namespace harbinet {
namespace schema {

// The current schema version, which is also the number of migration scripts.
inline constexpr int currentVersion = 3;

// The migration scripts; script i takes version i to i + 1.
extern const std::array<ConstSQL, currentVersion> migrations;

// The file's `user_version`.
std::int64_t storedVersion(SQLiteDB& db);

// Throws SQLiteError of kind `newerSchema` for a version above `currentVersion` and of kind
// `unknownSchema` for a negative one.
void refuseUnknown(std::int64_t version);

// Brings the database to version 3; throws SQLiteError and leaves the file at its old version
// with none of the scripts' changes when any step fails. A version `refuseUnknown` refuses is
// thrown before anything is written.
void migrate(SQLiteDB& db);

} // namespace schema
} // namespace harbinet
