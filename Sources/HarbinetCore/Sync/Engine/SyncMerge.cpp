// The merge of a pull and the application of push results. Conflict rule: a dirty local row
// (or, with a base, a field changed on both sides) wins only when its `modifiedPC` is strictly
// later than the remote modification time; a tie goes to the source. Every write of an existing
// row is guarded by the stamp read here (see CalendarStore's guarded writes), so a user's save
// between our read and our write wins.
#include "Sync/Engine/SyncMerge.h"

#include "Store/CalendarStore.h"
#include "Sync/Contract/SyncLog.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/Engine/FieldMerge.h"
#include "Util/DayKey.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace harbinet::syncMerge {
namespace {

// Several services turn a missing id into "": merged, every such record would collapse into
// one row, so a change without a real id is skipped (and counted in the log) like one without any.
bool hasId(const std::optional<std::string>& externalId) {
    return externalId && !externalId->empty();
}

// A missing remote time counts as the most distant past, so any local edit beats it.
bool localIsNewer(Instant localStamp, std::optional<Instant> remoteModified) {
    return localStamp > remoteModified.value_or(Instant::min());
}

using fieldMerge::unionOfDates;

// ---- Telling the user ---------------------------------------------------------------------

std::string quoted(const CalendarEvent& event) {
    return "'" + (event.subject.empty() ? std::string("Untitled event") : event.subject) + "'";
}

void tell(MergeNotes* notes, std::string sentence) {
    syncLog::logger()->info("{}", sentence);
    if (notes) {
        notes->sentences.push_back(std::move(sentence));
    }
}

std::string serviceName(const MergeNotes* notes) {
    return notes && !notes->service.empty() ? notes->service : std::string("the service");
}

void tellDeletedThere(MergeNotes* notes, const CalendarEvent& local) {
    tell(notes, quoted(local) + " was deleted at " + serviceName(notes) +
                    "; your unsent changes are in Restore Deleted.");
}

void tellChangedThere(MergeNotes* notes, const CalendarEvent& local) {
    tell(notes, quoted(local) + " was changed at " + serviceName(notes) + " too; its newer version was kept" +
                    " and yours is in Restore Deleted.");
}

// The user's version of a row that the service's copy replaces, as a new row among the deleted
// events: Restore brings it back (as a new item of the source, sent by the next push). Not
// dirty, so no push takes it before the user restores it; no external id, so no pull replaces
// or removes it. A detached occurrence is kept as a one-off event of its day.
CalendarEvent keptCopy(const CalendarEvent& local, Instant now) {
    CalendarEvent copy = local;
    copy.autoid.reset();
    copy.externalId.reset();
    copy.etag.reset();
    copy.seriesId.reset();
    copy.parentId.reset();
    copy.originalInstanceDate.reset();
    copy.deleted = true;
    copy.dirty = false;
    copy.modifiedPC = now; // the deleted events list the latest first
    return copy;
}

// A detached occurrence waiting for its master's local id.
struct PendingChild {
    CalendarEvent event;
    std::string parentExternalId;
    std::optional<CalendarEvent> stored; // the row it replaces, when there is one
};

using StampedIds = std::vector<std::pair<std::int64_t, Instant>>;

// A cancelled occurrence that carries its own id names the detached copy of that occurrence
// too: the copy goes with it, or it would stay visible in place of the cancelled occurrence.
bool removesDetachedCopy(const RemoteEvent& change) {
    return change.cancelledInstance && hasId(change.event.externalId) &&
           *change.event.externalId != change.cancelledInstance->parentExternalId;
}

// The source's copy of a row whose push it refused, written over the row: the row keeps its
// identity, its series and its local stamp (the guard of the write) and is clean again.
CalendarEvent takenOver(const CalendarEvent& local, const RemoteEvent& replacement) {
    CalendarEvent taken = replacement.event;
    taken.autoid = local.autoid;
    taken.sourceId = local.sourceId;
    taken.parentId = local.parentId;
    taken.createDate = local.createDate;
    taken.modifiedPC = local.modifiedPC;
    taken.modifiedHH = replacement.modified ? replacement.modified : local.modifiedHH;
    taken.dirty = false;
    taken.deleted = false;
    if (!taken.externalId || taken.externalId->empty()) {
        taken.externalId = local.externalId;
    }
    if (taken.parentId) {
        taken.rrule.clear();
    } else if (!taken.rrule.empty()) {
        // As in a pull: occurrences cancelled earlier stay removed.
        taken.exceptionDates = unionOfDates(taken.exceptionDates, local.exceptionDates);
    }
    return taken;
}

// What a pull does to the store, worked out against the store as it is before anything is
// written.
struct MergePlan {
    std::vector<CalendarEvent> saveList;
    std::vector<PendingChild> children;
    std::vector<std::pair<std::string, DayKey>> cancelled;
    StampedIds purgeList;
    std::vector<CalendarEvent> agreed;    // the new base of each dirty row the merge writes
    std::vector<CalendarEvent> keptCopies; // users' versions for the deleted events
    std::unordered_set<std::string> seen; // every external id the pull named
    std::size_t withoutId = 0;
};

// A connector may report one item more than once in a pull (paged answers that overlap; a Graph
// delta round lists an item once per change, in any order): only one copy is merged, so it is
// never inserted twice. That is the copy with the newest modification stamp of the service, or
// of copies stamped alike the later one, so an older copy listed after a newer one never wins.
// The index of that copy, by external id.
std::unordered_map<std::string, std::size_t> lastCopies(const PullResult& result) {
    std::unordered_map<std::string, std::size_t> lastCopy;
    for (std::size_t i = 0; i < result.changes.size(); ++i) {
        const auto& change = result.changes[i];
        if ((!change.cancelledInstance || removesDetachedCopy(change)) && hasId(change.event.externalId)) {
            const auto [kept, first] = lastCopy.try_emplace(*change.event.externalId, i);
            // A copy without a stamp counts as the oldest, as in the conflict rule.
            const auto stamp = [](const RemoteEvent& copy) { return copy.modified.value_or(Instant::min()); };
            if (!first && stamp(change) >= stamp(result.changes[kept->second])) {
                kept->second = i;
            }
        }
    }
    return lastCopy;
}

// A deleted item, or the detached copy of a cancelled occurrence: its row goes. A row with an
// unsent edit newer than the deletion is kept as a new item (the next push creates it again);
// an older unsent edit goes to the deleted events, told.
void planRemoval(MergePlan& plan, const std::optional<CalendarEvent>& local, const RemoteEvent& change, Instant now,
                 MergeNotes* notes) {
    if (!local || !local->autoid) {
        return;
    }
    const bool unsentEdit = local->dirty && !local->deleted;
    if (unsentEdit && localIsNewer(local->modifiedPC, change.modified)) {
        // Keep the edit as a new item: without its external id the next push creates it.
        CalendarEvent kept = *local;
        kept.externalId.reset();
        kept.etag.reset();
        plan.saveList.push_back(std::move(kept));
        syncLog::logger()->info("Conflict: kept local edit of a record the source deleted");
        tell(notes, quoted(*local) + " was deleted at " + serviceName(notes) +
                        "; your newer changes were kept and will be sent as a new event.");
        return;
    }
    plan.purgeList.emplace_back(*local->autoid, local->modifiedPC);
    if (unsentEdit) {
        plan.keptCopies.push_back(keptCopy(*local, now));
        tellDeletedThere(notes, *local);
    }
}

// A dirty row against the service's changed copy `merged` (prepared as a clean row): field by
// field against the base when there is one, else the newer side whole. Returns false when the
// row stays as it is.
bool mergeDirty(MergePlan& plan, const CalendarEvent& local, CalendarEvent& merged, const RemoteEvent& change,
                const CalendarEvent* base, Instant now, MergeNotes* notes) {
    const bool localNewer = localIsNewer(local.modifiedPC, change.modified);
    if (local.deleted) {
        // Deleted here, changed there: the newer change wins, as for a whole record.
        if (localNewer) {
            syncLog::logger()->info("Conflict: local edit is newer, keeping it");
            return false;
        }
        tell(notes, quoted(local) + " was changed at " + serviceName(notes) +
                        " after you deleted it; its version was kept.");
        return true;
    }
    if (!base) {
        if (localNewer) {
            syncLog::logger()->info("Conflict: local edit is newer, keeping it");
            return false;
        }
        syncLog::logger()->info("Conflict: source edit is newer or equal, taking it");
        if (!eventFields::differing(local, merged).none()) {
            plan.keptCopies.push_back(keptCopy(local, now));
            tellChangedThere(notes, local);
        }
        return true;
    }
    const CalendarEvent remote = merged;
    auto outcome = fieldMerge::merge(*base, local, remote, localNewer);
    merged = std::move(outcome.merged);
    if (outcome.lostLocal.any()) {
        plan.keptCopies.push_back(keptCopy(local, now));
        tellChangedThere(notes, local);
    }
    if (outcome.keptLocal.any()) {
        // The local changes that stand are still to be sent; the service's copy is the new base.
        merged.dirty = true;
        if (local.etag == wholeSeriesEtag) {
            merged.etag = local.etag; // they are still meant for the whole series
        }
        plan.agreed.push_back(remote);
    }
    return true;
}

// An added or changed item against its stored row, if any.
void planUpdate(MergePlan& plan, std::optional<CalendarEvent> local, const RemoteEvent& change,
                const std::string& sourceId, Instant now, const std::unordered_map<std::int64_t, CalendarEvent>& bases,
                MergeNotes* notes) {
    CalendarEvent merged = change.event;
    merged.sourceId = sourceId;
    merged.dirty = false;
    merged.modifiedHH = change.modified.value_or(now);

    if (!local) {
        merged.autoid.reset(); // a new row: never let a connector's stray id update another row
        merged.createDate = now;
        merged.modifiedPC = change.modified.value_or(now);
    } else {
        merged.autoid = local->autoid;
        merged.createDate = local->createDate;
        merged.modifiedPC = local->modifiedPC; // also the guard of the write
        if (local->parentId) {
            // Compared with its base and its row as it will be stored (see linkChildren).
            merged.parentId = local->parentId;
            merged.rrule.clear();
        }
        if (local->dirty) {
            const auto base = local->autoid ? bases.find(*local->autoid) : bases.end();
            if (!mergeDirty(plan, *local, merged, change, base == bases.end() ? nullptr : &base->second, now,
                            notes)) {
                return;
            }
        }
        if (!merged.rrule.empty()) {
            // Occurrences removed locally or by an earlier cancelled-occurrence change stay
            // removed, even when the source's own list lacks them.
            merged.exceptionDates = unionOfDates(merged.exceptionDates, local->exceptionDates);
        }
        // A detached occurrence is compared once it is linked to its master (see linkChildren).
        if (!change.parentExternalId && merged == *local) {
            return;
        }
    }

    if (change.parentExternalId) {
        plan.children.push_back({std::move(merged), *change.parentExternalId, std::move(local)});
    } else {
        plan.saveList.push_back(std::move(merged));
    }
}

// The bases of the stored rows that hold unsent changes.
std::unordered_map<std::int64_t, CalendarEvent>
basesOfDirty(CalendarStore& store, const std::unordered_map<std::string, CalendarEvent>& stored) {
    std::vector<std::int64_t> ids;
    for (const auto& [externalId, row] : stored) {
        if (row.dirty && row.autoid) {
            ids.push_back(*row.autoid);
        }
    }
    return store.syncBases(ids);
}

// Classifies every change against the store as it is now; writes nothing.
MergePlan planMerge(CalendarStore& store, const PullResult& result, const std::string& sourceId,
                    Instant now, MergeNotes* notes) {
    const auto lastCopy = lastCopies(result);
    std::vector<std::string> lookedUp;
    lookedUp.reserve(lastCopy.size());
    for (const auto& [externalId, index] : lastCopy) {
        lookedUp.push_back(externalId);
    }
    // The stored rows of every change, read at once; each is taken out when its change is merged.
    auto stored = store.eventsByExternalId(sourceId, lookedUp);
    const auto bases = basesOfDirty(store, stored);

    MergePlan plan;
    // Events are large: growing the list by doubling would move thousands of them again and again.
    plan.saveList.reserve(result.changes.size());
    for (std::size_t i = 0; i < result.changes.size(); ++i) {
        const auto& change = result.changes[i];
        if (change.cancelledInstance) {
            if (change.cancelledInstance->parentExternalId.empty()) {
                ++plan.withoutId;
                continue;
            }
            plan.cancelled.emplace_back(change.cancelledInstance->parentExternalId,
                                        change.cancelledInstance->day);
            if (!removesDetachedCopy(change)) {
                continue;
            }
        }
        if (!hasId(change.event.externalId)) {
            ++plan.withoutId;
            continue;
        }
        const std::string& externalId = *change.event.externalId;
        plan.seen.insert(externalId);
        if (lastCopy.at(externalId) != i) {
            continue;
        }
        std::optional<CalendarEvent> local;
        if (const auto row = stored.find(externalId); row != stored.end()) {
            local = std::move(row->second);
        }
        if (change.deleted || change.cancelledInstance) {
            planRemoval(plan, local, change, now, notes);
        } else {
            planUpdate(plan, std::move(local), change, sourceId, now, bases, notes);
        }
    }
    return plan;
}

// Saves unless a local edit came in meanwhile; a source removed meanwhile stops the sync.
void saveUnlessEdited(CalendarStore& store, std::vector<CalendarEvent>& events, const std::string& sourceId,
                      const std::vector<CalendarEvent>& agreed = {}) {
    if (!store.saveAllUnlessEdited(events, sourceId, agreed)) {
        throw SyncStopped(SyncStopped::Reason::sourceRemoved);
    }
}

// Exceptions are linked after their masters were written, whatever the order of the changes.
bool linkChildren(CalendarStore& store, std::vector<PendingChild>& children, const std::string& sourceId,
                  const std::vector<CalendarEvent>& agreed) {
    std::vector<CalendarEvent> linked;
    for (auto& child : children) {
        const auto master = store.event(sourceId, child.parentExternalId);
        if (child.parentExternalId.empty() || !master || !master->autoid) {
            continue;
        }
        child.event.parentId = master->autoid;
        child.event.rrule.clear();
        if (child.stored && child.event == *child.stored) {
            continue; // unchanged: writing it again would report a change that is none
        }
        linked.push_back(std::move(child.event));
    }
    if (linked.empty()) {
        return false;
    }
    saveUnlessEdited(store, linked, sourceId, agreed);
    return true;
}

// Each cancelled occurrence re-reads its master, so two occurrences of one series both land.
bool cancelOccurrences(CalendarStore& store, const std::vector<std::pair<std::string, DayKey>>& cancelled,
                       const std::string& sourceId) {
    bool changed = false;
    for (const auto& [parentExternalId, day] : cancelled) {
        const auto master = store.event(sourceId, parentExternalId);
        if (master && master->autoid && store.addExceptionDate(*master->autoid, day.text())) {
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool apply(CalendarStore& store, const PullResult& result, const std::string& sourceId, Instant now,
           MergeNotes* notes) {
    bool changed = !result.resetCalendars.empty();

    for (const auto& remoteId : result.resetCalendars) {
        store.removeAll(sourceId, remoteId);
    }
    for (const auto& category : result.categories) {
        store.upsertCategory(category.name, category.color, category.colorIndex);
    }

    MergePlan plan = planMerge(store, result, sourceId, now, notes);
    if (plan.withoutId > 0) {
        syncLog::logger()->warn("Sync {}: skipped {} changes without an id", sourceId, plan.withoutId);
    }
    // The users' versions go in with the rows that replace them, in one transaction, and
    // before any purge: a failing write never leaves a local version replaced and not kept.
    std::ranges::move(plan.keptCopies, std::back_inserter(plan.saveList));
    if (!plan.saveList.empty()) {
        saveUnlessEdited(store, plan.saveList, sourceId, plan.agreed);
        changed = true;
    }
    changed = linkChildren(store, plan.children, sourceId, plan.agreed) || changed;
    changed = cancelOccurrences(store, plan.cancelled, sourceId) || changed;

    if (result.isComplete) {
        for (const auto& row : store.syncedRows(sourceId)) {
            if (row.dirty || !row.externalId || plan.seen.contains(*row.externalId)) {
                continue;
            }
            plan.purgeList.emplace_back(row.autoid, row.modifiedPC);
        }
    }

    if (!plan.purgeList.empty()) {
        store.purgeUnlessEdited(plan.purgeList);
        changed = true;
    } else if (result.categories.empty() && !changed) {
        return false;
    }

    store.ensureCategories(store.categoryNames(sourceId));
    return changed;
}

bool applyPushResults(CalendarStore& store, const std::vector<PushResult>& results,
                      const std::vector<CalendarEvent>& dirty, Instant now, MergeNotes* notes) {
    StampedIds purgeList;
    std::vector<CalendarEvent> keptCopies;
    bool changed = false;
    for (const auto& result : results) {
        std::optional<CalendarEvent> event;
        const auto inDirty = std::find_if(dirty.begin(), dirty.end(),
                                          [&](const CalendarEvent& e) { return e.autoid == result.localId; });
        if (inDirty != dirty.end()) {
            event = *inDirty;
        } else {
            event = store.event(result.localId);
        }
        if (!event) {
            continue;
        }
        // Gone: deleted as asked, given up by the connector, or gone at the service. Only an
        // item the service held (it has an external id) and the user changed rather than deleted
        // takes the user's version with it, so that version is kept.
        const bool gone = result.replacement ? result.replacement->deleted : result.deleted && !result.error;
        if (gone) {
            purgeList.emplace_back(result.localId, event->modifiedPC);
            // A create that found its earlier copy deleted there names it by the result's id.
            if (!event->deleted && (hasId(event->externalId) || hasId(result.externalId))) {
                keptCopies.push_back(keptCopy(*event, now));
                tellDeletedThere(notes, *event);
            }
            continue;
        }
        if (result.replacement) {
            // The service's copy changed since the row's base: merged with what was pushed as a
            // pull's change would be, and guarded by the pushed copy's stamp like every write here.
            MergePlan plan;
            CalendarEvent merged = takenOver(*event, *result.replacement);
            const auto bases = store.syncBases({result.localId});
            const CalendarEvent* base = bases.contains(result.localId) ? &bases.at(result.localId) : nullptr;
            const CalendarEvent serviceCopy = merged;
            if (!base && localIsNewer(event->modifiedPC, result.replacement->modified)) {
                // Nothing to tell which side changed what, and the local edit is the newer: it
                // stands whole, sent next time against the service's new version tag.
                base = &serviceCopy;
            }
            if (mergeDirty(plan, *event, merged, *result.replacement, base, now, notes)) {
                std::ranges::move(plan.keptCopies, std::back_inserter(plan.saveList));
                plan.saveList.push_back(std::move(merged));
                store.saveAllUnlessEdited(plan.saveList, event->sourceId, plan.agreed);
                changed = true;
            }
            continue;
        }
        if (result.error) {
            continue; // not pushed: it stays dirty as it is
        }
        // The stamp of the copy that was pushed: a user's later edit or delete changes it, and
        // then the row stays dirty so that edit is pushed next time.
        if (event->deleted) {
            purgeList.emplace_back(result.localId, event->modifiedPC);
        } else {
            if (!hasId(event->externalId) && hasId(result.externalId)) {
                // A create that found its own earlier copy at the service (its first answer was
                // lost): that copy may have come in with this run's pull as a row of its own,
                // which is this row, so it goes.
                const auto pulled = store.eventsByExternalId(event->sourceId, {*result.externalId});
                if (const auto twin = pulled.find(*result.externalId);
                    twin != pulled.end() && twin->second.autoid != event->autoid && !twin->second.dirty) {
                    purgeList.emplace_back(*twin->second.autoid, twin->second.modifiedPC);
                }
            }
            store.recordPush(result.localId, result.externalId, result.etag, event->modifiedPC, &*event);
            changed = true;
        }
    }
    if (!keptCopies.empty()) {
        store.saveAllUnlessEdited(keptCopies, keptCopies.front().sourceId);
        changed = true;
    }
    if (!purgeList.empty()) {
        store.purgeUnlessEdited(purgeList);
        return true;
    }
    return changed;
}

std::size_t keepAndRemove(CalendarStore& store, const std::vector<CalendarEvent>& rows, Instant now) {
    StampedIds purgeList;
    std::vector<CalendarEvent> keptCopies;
    for (const auto& row : rows) {
        if (!row.autoid) {
            continue;
        }
        purgeList.emplace_back(*row.autoid, row.modifiedPC);
        if (row.dirty && !row.deleted) {
            keptCopies.push_back(keptCopy(row, now));
        }
    }
    if (!keptCopies.empty()) {
        store.saveAllUnlessEdited(keptCopies, keptCopies.front().sourceId);
    }
    store.purgeUnlessEdited(purgeList);
    return keptCopies.size();
}

std::vector<CalendarEvent> parentsFirst(std::vector<CalendarEvent> events) {
    std::stable_partition(events.begin(), events.end(), [](const CalendarEvent& e) { return !e.parentId; });
    return events;
}

} // namespace harbinet::syncMerge
