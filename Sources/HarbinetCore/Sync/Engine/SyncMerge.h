// Writing what a connector reported into the calendar store: the merge of a pull and the
// application of push results.
//
// The merge decides between remote changes and local edits that were not pushed yet: the
// newer change wins, judged by the local change stamp `modifiedPC` against the remote
// modification time (a missing remote time counts as the most distant past). Rows are read
// first and written afterwards, and the user may save the same rows in between, so every
// update and purge here goes through the store's guarded writes: a row is only written while
// its `modifiedPC` still equals the stamp that was read, so an edit made during a sync stays
// (and stays dirty, to be pushed next time). Neither operation is atomic as a whole: each store
// write is its own transaction, and a failing write ends the operation with its error.
//
// These functions are not safe to run for two sources at once; the engine serialises them
// with its merge lock.
#pragma once

#include "Records/CalendarEvent.h"
#include "Sync/Engine/PullResult.h"
#include "Sync/Engine/PushResult.h"
#include "Util/Instant.h"

#include <string>
#include <vector>

namespace harbinet {

class CalendarStore;

namespace syncMerge {

// Merges a pull into the stored events of `sourceId`; `now` stamps new rows and remote
// changes without a modification time. A change without an external id (none or empty) is
// skipped, and the number skipped is logged. True when stored data changed. Throws the store's
// error of a failing write, and SyncStopped when the source was removed meanwhile.
bool apply(CalendarStore& store, const PullResult& result, const std::string& sourceId, Instant now);

// Records the outcome of one push. `dirty` is the source's dirty events as read before the
// push; each stamp read there guards the write of its result. A result with a replacement
// writes the source's copy over the row (clean), or purges the row when the copy is a
// deletion, whatever its error says. True when stored data changed.
bool applyPushResults(CalendarStore& store, const std::vector<PushResult>& results,
                      const std::vector<CalendarEvent>& dirty);

// Series masters and single events first, detached occurrences after them; a stable order
// otherwise, so a connector can create a series before it links exceptions to it.
std::vector<CalendarEvent> parentsFirst(std::vector<CalendarEvent> events);

} // namespace syncMerge
} // namespace harbinet
