// Writing what a connector reported into the calendar store: the merge of a pull and the
// application of push results.
//
// The merge decides between remote changes and local edits that were not pushed yet. Where
// the row has a base (the copy both sides last agreed on, see CalendarStore::syncBases) it
// merges field by field (FieldMerge.h): each side's changes to different fields both stand, and
// only a field changed on both sides goes to the newer change, judged by the local change stamp
// `modifiedPC` against the remote modification time (a missing remote time counts as the most
// distant past). Without a base the newer change wins whole. A local version that loses (to a
// newer change of the same field, to a deletion at the service, or whole) is never dropped: a
// copy of it goes to the deleted events, where Restore brings it back, and a sentence naming the
// event tells the user (MergeNotes). Rows are read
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
#include "Sync/Contract/PullResult.h"
#include "Sync/Contract/PushResult.h"
#include "Util/Instant.h"

#include <string>
#include <vector>

namespace harbinet {

class CalendarStore;

namespace syncMerge {

// What a merge tells the user about their unsent changes: one sentence per event.
struct MergeNotes {
    std::string service; // the service's name, as the sentences say it
    std::vector<std::string> sentences;
};

// Merges a pull into the stored events of `sourceId`; `now` stamps new rows and remote
// changes without a modification time. A change without an external id (none or empty) is
// skipped, and the number skipped is logged. True when stored data changed. Throws the store's
// error of a failing write, and SyncStopped when the source was removed meanwhile.
bool apply(CalendarStore& store, const PullResult& result, const std::string& sourceId, Instant now,
           MergeNotes* notes = nullptr);

// Records the outcome of one push. `dirty` is the source's dirty events as read before the
// push; each stamp read there guards the write of its result, and each pushed copy becomes its
// row's base. A result with a replacement (the service refused the change because its own copy
// had changed) merges the service's copy with the pushed one as a pull would; a replacement that
// is a deletion, or a result that says the item is gone, purges the row and keeps the user's
// version in the deleted events when it held changes. `now` stamps such kept copies. True when
// stored data changed.
bool applyPushResults(CalendarStore& store, const std::vector<PushResult>& results,
                      const std::vector<CalendarEvent>& dirty, Instant now = currentInstant(),
                      MergeNotes* notes = nullptr);

// Removes `rows` (each with its detached occurrences, unless edited meanwhile), keeping the
// user's version of each that holds unsent changes among the deleted events, as a losing local
// version is kept. For rows the service can no longer take at all (their calendar is gone
// there). Returns how many versions were kept. Throws the store's error.
std::size_t keepAndRemove(CalendarStore& store, const std::vector<CalendarEvent>& rows, Instant now);

// Series masters and single events first, detached occurrences after them; a stable order
// otherwise, so a connector can create a series before it links exceptions to it.
std::vector<CalendarEvent> parentsFirst(std::vector<CalendarEvent> events);

} // namespace syncMerge
} // namespace harbinet
