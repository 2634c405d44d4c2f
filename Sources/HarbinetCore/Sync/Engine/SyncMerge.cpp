// The merge of a pull and the application of push results. Conflict rule: a dirty local row
// wins only when its `modifiedPC` is strictly later than the remote modification time; a tie
// goes to the source. Every write of an existing row is guarded by the stamp read here (see
// CalendarStore's guarded writes), so a user's save between our read and our write wins.
#include "Sync/Engine/SyncMerge.h"

#include "Store/CalendarStore.h"
#include "Sync/Engine/SyncLog.h"
#include "Sync/Engine/SyncStopped.h"
#include "Util/DayKey.h"

#include <algorithm>
#include <cstdint>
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

// The union of both lists without repeats, ascending as text (date order for day keys).
std::vector<std::string> unionOfDates(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::set<std::string> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    return {all.begin(), all.end()};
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

// A deleted item, or the detached copy of a cancelled occurrence: its row goes, unless it holds
// a newer local edit.
void planRemoval(MergePlan& plan, const std::optional<CalendarEvent>& local, const RemoteEvent& change) {
    if (!local || !local->autoid) {
        return;
    }
    if (local->dirty && !local->deleted && localIsNewer(local->modifiedPC, change.modified)) {
        // Keep the edit as a new item: without its external id the next push creates it.
        CalendarEvent kept = *local;
        kept.externalId.reset();
        kept.etag.reset();
        plan.saveList.push_back(std::move(kept));
        syncLog::logger()->info("Conflict: kept local edit of a record the source deleted");
    } else {
        plan.purgeList.emplace_back(*local->autoid, local->modifiedPC);
    }
}

// An added or changed item against its stored row, if any.
void planUpdate(MergePlan& plan, std::optional<CalendarEvent> local, const RemoteEvent& change,
                const std::string& sourceId, Instant now) {
    CalendarEvent merged = change.event;
    merged.sourceId = sourceId;
    merged.dirty = false;
    merged.modifiedHH = change.modified.value_or(now);

    if (!local) {
        merged.autoid.reset(); // a new row: never let a connector's stray id update another row
        merged.createDate = now;
        merged.modifiedPC = change.modified.value_or(now);
    } else {
        if (local->dirty) {
            if (localIsNewer(local->modifiedPC, change.modified)) {
                syncLog::logger()->info("Conflict: local edit is newer, keeping it");
                return;
            }
            syncLog::logger()->info("Conflict: source edit is newer or equal, taking it");
        }
        merged.autoid = local->autoid;
        merged.createDate = local->createDate;
        merged.modifiedPC = local->modifiedPC; // also the guard of the write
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

// Classifies every change against the store as it is now; writes nothing.
MergePlan planMerge(CalendarStore& store, const PullResult& result, const std::string& sourceId,
                    Instant now) {
    const auto lastCopy = lastCopies(result);
    std::vector<std::string> lookedUp;
    lookedUp.reserve(lastCopy.size());
    for (const auto& [externalId, index] : lastCopy) {
        lookedUp.push_back(externalId);
    }
    // The stored rows of every change, read at once; each is taken out when its change is merged.
    auto stored = store.eventsByExternalId(sourceId, lookedUp);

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
            planRemoval(plan, local, change);
        } else {
            planUpdate(plan, std::move(local), change, sourceId, now);
        }
    }
    return plan;
}

// Saves unless a local edit came in meanwhile; a source removed meanwhile stops the sync.
void saveUnlessEdited(CalendarStore& store, std::vector<CalendarEvent>& events, const std::string& sourceId) {
    if (!store.saveAllUnlessEdited(events, sourceId)) {
        throw SyncStopped(SyncStopped::Reason::sourceRemoved);
    }
}

// Exceptions are linked after their masters were written, whatever the order of the changes.
bool linkChildren(CalendarStore& store, std::vector<PendingChild>& children, const std::string& sourceId) {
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
    saveUnlessEdited(store, linked, sourceId);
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

bool apply(CalendarStore& store, const PullResult& result, const std::string& sourceId, Instant now) {
    bool changed = !result.resetCalendars.empty();

    for (const auto& remoteId : result.resetCalendars) {
        store.removeAll(sourceId, remoteId);
    }
    for (const auto& category : result.categories) {
        store.upsertCategory(category.name, category.color, category.colorIndex);
    }

    MergePlan plan = planMerge(store, result, sourceId, now);
    if (plan.withoutId > 0) {
        syncLog::logger()->warn("Sync {}: skipped {} changes without an id", sourceId, plan.withoutId);
    }
    if (!plan.saveList.empty()) {
        saveUnlessEdited(store, plan.saveList, sourceId);
        changed = true;
    }
    changed = linkChildren(store, plan.children, sourceId) || changed;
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
                      const std::vector<CalendarEvent>& dirty) {
    StampedIds purgeList;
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
        if (result.replacement) {
            // Guarded by the pushed copy's stamp, like every write here.
            if (result.replacement->deleted) {
                purgeList.emplace_back(result.localId, event->modifiedPC);
            } else {
                store.saveAllUnlessEdited({takenOver(*event, *result.replacement)}, event->sourceId);
                changed = true;
            }
            continue;
        }
        if (result.error) {
            continue; // not pushed: it stays dirty as it is
        }
        // The stamp of the copy that was pushed: a user's later edit or delete changes it, and
        // then the row stays dirty so that edit is pushed next time.
        if (result.deleted || event->deleted) {
            purgeList.emplace_back(result.localId, event->modifiedPC);
        } else {
            store.recordPush(result.localId, result.externalId, result.etag, event->modifiedPC);
            changed = true;
        }
    }
    if (!purgeList.empty()) {
        store.purgeUnlessEdited(purgeList);
        return true;
    }
    return changed;
}

std::vector<CalendarEvent> parentsFirst(std::vector<CalendarEvent> events) {
    std::stable_partition(events.begin(), events.end(), [](const CalendarEvent& e) { return !e.parentId; });
    return events;
}

} // namespace harbinet::syncMerge
