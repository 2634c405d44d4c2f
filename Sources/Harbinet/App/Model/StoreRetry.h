// When the application tries the database again, and what it tells the user meanwhile: the
// wait before each new try of a failed rebuild of the instance index or of opening the
// configured database while on the fallback, and the words for both.
//
// The waits double from five seconds to five minutes: a lock another program holds for a
// moment is over by the first try, a full disk waits for the user, and nothing tries every few
// seconds for hours. Pure functions; the texts never hold SQL (the log has the details).
#pragma once

#include "App/Model/DatabaseOpening.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace harbinet::storeRetry {

inline constexpr std::chrono::milliseconds firstWait{5000};
inline constexpr std::chrono::milliseconds longestWait{300000};

// The wait before try number `failures` + 1, after `failures` (at least 1) failed in a row.
std::chrono::milliseconds waitAfter(int failures);

// Whether opening the configured database may succeed later: another program's lock, a disk
// error or a folder that comes back. A damaged file, a newer build's or an unknown layout is
// left alone until the user acts.
bool worthReopening(const std::exception& error);

// What the user is told about a rebuild of the index that failed `failures` times in a row,
// because of `error`, with the database in `folder`; none when it is not worth an alert yet (a
// lock another program holds is retried quietly twice first). Called on the rebuild thread, as
// it looks at the free space of the disk holding `folder`.
std::optional<databaseOpening::Notice> rebuildFailure(const std::exception& error,
                                                     const std::filesystem::path& folder, int failures);

// What the user is told when the configured database at `configured` opened again after the
// session ran on the fallback at `fallback`.
databaseOpening::Notice databaseBack(const std::filesystem::path& configured,
                                     const std::filesystem::path& fallback);

} // namespace harbinet::storeRetry
