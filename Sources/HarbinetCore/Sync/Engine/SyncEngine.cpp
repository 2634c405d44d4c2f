// The sync engine: registry, due rule, back-off, and one run of a source.
//
// A run: calendars (skipped for the local and kestrune kinds, which have none to list) →
// pull → merge → push of the dirty events, masters first → merge of the push results → the
// source's sync status. Any thrown failure ends the run, backs the source off (1, 2, 5, then
// 15 minutes) and is saved as its last error; the merge writes done before it stay.
//
// The end of a run writes only the source's sync state, last-sync time and last error
// (CalendarStore::saveSyncStatus), so a setting the user changed during the run is kept, and a
// source removed during the run is never written back: the run notices at its next step and
// stops without writing.
#include "Sync/Engine/SyncEngine.h"

#include "Records/EventTextLimits.h"
#include "Records/SourceCalendar.h"
#include "Records/TextLimits.h"
#include "Store/CalendarStore.h"
#include "Sync/Contract/HeaderBoundText.h"
#include "Sync/Contract/SyncLog.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/Engine/SyncMerge.h"
#include "Sync/Transport/TransportError.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <utility>

namespace harbinet {
namespace {

// The progress rows a run reports. The messages end with U+2026, not three dots.
SyncProgress progressRow(const std::string& sourceId, bool running, double percent, const char* message,
                         std::optional<std::string> lastError = std::nullopt) {
    return SyncProgress{sourceId, running, percent, message, std::move(lastError)};
}
constexpr const char* startMessage = "Synchronizing\u2026";
constexpr const char* readingMessage = "Reading changes\u2026";
constexpr const char* savingMessage = "Saving\u2026";
constexpr const char* sendingMessage = "Sending changes\u2026";
constexpr const char* doneMessage = "Last synced";
constexpr const char* failedMessage = "Sync failed";

bool listsCalendars(SourceKind kind) {
    return kind != SourceKind::local && kind != SourceKind::kestrune;
}

// The source's message after a run: the first push error, then what the merges said of the
// user's unsent changes (the first few sentences; the log has them all).
std::optional<std::string> withNotes(std::optional<std::string> error, const syncMerge::MergeNotes& notes) {
    constexpr std::size_t shown = 3;
    if (notes.sentences.empty()) {
        return error;
    }
    std::string text = error.value_or("");
    for (std::size_t i = 0; i < notes.sentences.size() && i < shown; ++i) {
        text += text.empty() ? "" : " ";
        text += notes.sentences[i];
    }
    if (notes.sentences.size() > shown) {
        text += " (" + std::to_string(notes.sentences.size() - shown) + " more in the log.)";
    }
    return text;
}

// ---- Calendars removed at the service ------------------------------------------------------

// A calendar (board, list) the source had and the service no longer lists was removed or
// unshared there: its events go with it, and the text the source shows says so once. The
// listing is whole, since a failed one throws before this; one that names no calendar at all
// is not taken as all of them removed (an account always keeps its own calendar), but as an
// answer without its list. Returns that text, or none.
std::optional<std::string> dropRemovedCalendars(CalendarStore& store, const std::string& sourceId,
                                                const std::vector<SourceCalendar>& listed, SourceKind kind,
                                                Instant now) {
    if (listed.empty()) {
        return std::nullopt;
    }
    std::set<std::string> still;
    for (const auto& calendar : listed) {
        still.insert(calendar.remoteId);
    }
    auto removed = store.calendars(sourceId);
    std::erase_if(removed, [&](const SourceCalendar& calendar) { return still.contains(calendar.remoteId); });
    if (removed.empty()) {
        return std::nullopt;
    }
    std::vector<CalendarEvent> unsent = store.dirtyEvents(sourceId);
    std::erase_if(unsent, [&](const CalendarEvent& row) {
        return std::none_of(removed.begin(), removed.end(), [&](const SourceCalendar& calendar) {
            return row.calendarRemoteId == calendar.remoteId;
        });
    });
    std::string names;
    for (const auto& calendar : removed) {
        store.removeAll(sourceId, calendar.remoteId); // the rows without unsent changes
        names.append(names.empty() ? "\u201C" : ", \u201C").append(calendar.name).append("\u201D");
    }
    // The service can take no change of them any more: the user's versions are kept.
    const bool kept = syncMerge::keepAndRemove(store, unsent, now) > 0;
    const std::string service(sourceKind::displayName(kind));
    const std::string keptText = kept ? " Your unsent changes to them are in Restore Deleted." : "";
    return (removed.size() == 1
                ? "The calendar " + names + " was removed from " + service + ", and its events with it."
                : "The calendars " + names + " were removed from " + service + ", and their events with them.") +
           keptText;
}

// The text a run leaves on the source: what it noticed, then the first failure.
std::optional<std::string> joined(const std::optional<std::string>& notice,
                                  const std::optional<std::string>& error) {
    if (!notice || !error) {
        return notice ? notice : error;
    }
    return *notice + " " + *error;
}

} // namespace

SyncEngine::SyncEngine(CalendarStore& store, Clock clock) : store_(store), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = currentInstant;
    }
}

SyncEngine::~SyncEngine() {
    shutdown();
}

// ---- Handlers ------------------------------------------------------------------------------

SyncEngine::ProgressHandler SyncEngine::onProgress() const {
    std::lock_guard lock(mutex_);
    return onProgress_;
}

void SyncEngine::setOnProgress(ProgressHandler handler) {
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(handler);
}

SyncEngine::DataChangedHandler SyncEngine::onDataChanged() const {
    std::lock_guard lock(mutex_);
    return onDataChanged_;
}

void SyncEngine::setOnDataChanged(DataChangedHandler handler) {
    std::lock_guard lock(mutex_);
    onDataChanged_ = std::move(handler);
}

void SyncEngine::setHandlers(ProgressHandler progress, DataChangedHandler dataChanged) {
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(progress);
    onDataChanged_ = std::move(dataChanged);
}

void SyncEngine::report(const SyncProgress& progress) const {
    // Called without the engine's lock, so a handler may call back into the engine.
    if (const auto handler = onProgress()) {
        handler(progress);
    }
}

// ---- Registry and back-off -----------------------------------------------------------------

void SyncEngine::registerConnector(std::shared_ptr<CalendarConnector> connector,
                                   const std::string& sourceId) {
    std::lock_guard lock(mutex_);
    connectors_[sourceId] = std::move(connector);
}

void SyncEngine::unregisterConnector(const std::string& sourceId) {
    std::lock_guard lock(mutex_);
    connectors_.erase(sourceId);
}

std::shared_ptr<CalendarConnector> SyncEngine::connector(const std::string& sourceId) const {
    std::lock_guard lock(mutex_);
    const auto it = connectors_.find(sourceId);
    return it == connectors_.end() ? nullptr : it->second;
}

bool SyncEngine::isRunning(const std::string& sourceId) const {
    std::lock_guard lock(mutex_);
    return running_.contains(sourceId);
}

void SyncEngine::waitUntilIdle(const std::string& sourceId) const {
    std::unique_lock lock(mutex_);
    runEnded_.wait(lock, [&] { return !running_.contains(sourceId); });
}

bool SyncEngine::isDue(const std::string& sourceId, Instant now) const {
    std::lock_guard lock(mutex_);
    const auto it = nextAllowed_.find(sourceId);
    return it == nextAllowed_.end() || it->second <= now;
}

void SyncEngine::recordFailure(const std::string& sourceId) {
    const Instant now = clock_();
    std::lock_guard lock(mutex_);
    const int failures = ++failures_[sourceId];
    const auto step =
        static_cast<std::size_t>(std::min(failures, static_cast<int>(backoffMinutes.size())) - 1);
    nextAllowed_[sourceId] = now + std::chrono::minutes{backoffMinutes[step]};
}

void SyncEngine::recordSuccess(const std::string& sourceId) {
    std::lock_guard lock(mutex_);
    failures_[sourceId] = 0;
    nextAllowed_.erase(sourceId);
}

// ---- Merges --------------------------------------------------------------------------------

void SyncEngine::limitPulledTexts(PullResult& pulled, const std::string& sourceId) {
    // Every connector's mapped texts pass here on their way into the store, so no server can
    // make one event (or one category name) larger than the limits, whatever it sends.
    std::size_t cut = 0;
    for (RemoteEvent& change : pulled.changes) {
        cut += textLimits::cutEventTexts(change.event) ? 1 : 0;
    }
    for (Category& category : pulled.categories) {
        const std::size_t before = category.name.size();
        textLimits::cutInPlace(category.name, textLimits::categoryNameBytes);
        cut += category.name.size() != before ? 1 : 0;
    }
    if (cut > 0) {
        syncLog::logger()->warn("Sync {}: cut over-long texts of {} pulled item(s)", sourceId, cut);
    }
}

bool SyncEngine::apply(const PullResult& result, const std::string& sourceId, syncMerge::MergeNotes* notes) {
    std::lock_guard lock(mergeMutex_);
    return syncMerge::apply(store_, result, sourceId, clock_(), notes);
}

bool SyncEngine::applyPushResults(const std::vector<PushResult>& results,
                                  const std::vector<CalendarEvent>& dirty, syncMerge::MergeNotes* notes) {
    std::lock_guard lock(mergeMutex_);
    return syncMerge::applyPushResults(store_, results, dirty, clock_(), notes);
}

// ---- A run ---------------------------------------------------------------------------------

std::unordered_map<std::int64_t, CalendarEvent> SyncEngine::pushBases(const std::vector<CalendarEvent>& dirty) {
    std::vector<std::int64_t> ids;
    ids.reserve(dirty.size());
    for (const auto& event : dirty) {
        if (event.autoid && event.externalId) {
            ids.push_back(*event.autoid);
        }
    }
    return store_.syncBases(ids);
}

void SyncEngine::stopIfNeeded(const std::string& sourceId) const {
    if (stopping_) {
        throw SyncStopped(SyncStopped::Reason::cancelled);
    }
    if (!store_.source(sourceId)) {
        throw SyncStopped(SyncStopped::Reason::sourceRemoved);
    }
}

bool SyncEngine::sync(const std::string& sourceId) {
    if (stopping_) {
        return false;
    }
    // The run keeps this connector to its end, even when the source is registered again.
    const auto connector = this->connector(sourceId);
    if (!connector) {
        return false;
    }
    auto source = store_.source(sourceId);
    if (!source || !source->enabled) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (!running_.insert(sourceId).second) {
            return false;
        }
    }
    struct RunningMark {
        SyncEngine& engine;
        const std::string& id;
        ~RunningMark() {
            {
                std::lock_guard lock(engine.mutex_);
                engine.running_.erase(id);
            }
            engine.runEnded_.notify_all();
        }
    } runningMark{*this, sourceId};

    report(progressRow(sourceId, true, 0, startMessage));
    bool changed = false;
    std::optional<std::string> removedCalendars; // said once, by this run
    try {
        if (listsCalendars(connector->kind())) {
            const auto remote = connector->listCalendars();
            headerBoundText::check(remote, sourceKind::displayName(connector->kind()));
            std::vector<SourceCalendar> calendars;
            calendars.reserve(remote.size());
            for (const auto& r : remote) {
                calendars.push_back(SourceCalendar{sourceId + "|" + r.remoteId, sourceId, r.remoteId, r.name,
                                                   r.colorInt, true, r.readOnly});
            }
            stopIfNeeded(sourceId);
            removedCalendars = dropRemovedCalendars(store_, sourceId, calendars, connector->kind(), clock_());
            changed = removedCalendars.has_value();
            store_.setCalendars(calendars, sourceId);
        }

        report(progressRow(sourceId, true, 15, readingMessage));
        auto included = store_.calendars(sourceId);
        std::erase_if(included, [](const SourceCalendar& c) { return !c.included; });
        PullResult pulled = connector->pull(source->syncState, included);
        headerBoundText::check(pulled, sourceKind::displayName(connector->kind()));
        limitPulledTexts(pulled, sourceId);

        stopIfNeeded(sourceId);
        report(progressRow(sourceId, true, 55, savingMessage));
        syncMerge::MergeNotes notes{std::string(sourceKind::displayName(connector->kind())), {}};
        changed = apply(pulled, sourceId, &notes);
        source->syncState = pulled.newState;

        std::optional<std::string> firstError;
        const auto dirty = store_.dirtyEvents(sourceId);
        if (!dirty.empty()) {
            report(progressRow(sourceId, true, 70, sendingMessage));
            if (connector->canWrite()) {
                const CalendarConnector::Lookup lookup = [this](std::int64_t localId) {
                    return store_.event(localId);
                };
                const auto bases = pushBases(dirty);
                const CalendarConnector::Lookup base = [&bases](std::int64_t localId) -> std::optional<CalendarEvent> {
                    const auto it = bases.find(localId);
                    return it == bases.end() ? std::nullopt : std::optional<CalendarEvent>(it->second);
                };
                // Each create is noted before it is sent: when its answer is lost, the next run
                // tells the connector, which can then look for the copy it may have made.
                std::vector<std::int64_t> creates;
                for (const auto& event : dirty) {
                    if (event.autoid && !event.deleted && (!event.externalId || event.externalId->empty())) {
                        creates.push_back(*event.autoid);
                    }
                }
                const auto sentBefore = store_.createsSent(creates);
                store_.noteCreatesSent(creates, clock_());
                const CalendarConnector::SentCreates sent = [&sentBefore](std::int64_t localId) {
                    const auto it = sentBefore.find(localId);
                    return it == sentBefore.end() ? std::nullopt : std::optional<Instant>(it->second);
                };
                auto results =
                    connector->pushAfterLostCreates(syncMerge::parentsFirst(dirty), lookup, base, sent);
                headerBoundText::check(results, sourceKind::displayName(connector->kind()));
                // What the service took is recorded even when the run is stopping, or the next
                // run would send it again and double it there; a source removed meanwhile has
                // no rows left to record it on.
                if (!store_.source(sourceId)) {
                    throw SyncStopped(SyncStopped::Reason::sourceRemoved);
                }
                if (applyPushResults(results, dirty, &notes)) {
                    changed = true;
                }
                std::vector<std::int64_t> answered;
                for (const auto& result : results) {
                    if ((result.externalId || result.deleted) &&
                        std::find(creates.begin(), creates.end(), result.localId) != creates.end()) {
                        answered.push_back(result.localId);
                    }
                }
                store_.forgetCreatesSent(answered);
                stopIfNeeded(sourceId);
                for (const auto& result : results) {
                    // A refusal that came with the service's copy was merged, and the merge says
                    // what became of the user's changes.
                    if (result.error && !result.replacement) {
                        firstError = result.error;
                        break;
                    }
                }
            } else {
                syncLog::logger()->info("Source {} is read-only; {} local changes stay local", sourceId,
                                        dirty.size());
            }
        }

        stopIfNeeded(sourceId);
        firstError = withNotes(joined(removedCalendars, firstError), notes);
        if (!store_.saveSyncStatus(sourceId, source->syncState, clock_(), firstError)) {
            throw SyncStopped(SyncStopped::Reason::sourceRemoved);
        }
        recordSuccess(sourceId);
        report(progressRow(sourceId, false, 100, doneMessage, firstError));
        if (changed) {
            if (const auto handler = onDataChanged()) {
                handler();
            }
        }
        return changed;
    } catch (const SyncStopped& stopped) {
        syncLog::logger()->info("Sync {} stopped: {}", sourceId, stopped.what());
        return false;
    } catch (const std::exception& error) {
        // SyncError carries the user-readable text as what(); a database error's what() holds
        // SQL, which goes to the log only; a transport error's text names no service, so the
        // source's kind is put before it.
        const auto* database = dynamic_cast<const SQLiteError*>(&error);
        std::string text = database != nullptr ? plainStoreError(*database) : std::string(error.what());
        if (dynamic_cast<const TransportError*>(&error)) {
            text = std::string(sourceKind::displayName(connector->kind())) + ": " + text;
        }
        text = *joined(removedCalendars, text);
        recordFailure(sourceId);
        syncLog::logger()->error("Sync {} failed: {}", sourceId, error.what());
        saveFailureStatus(sourceId, source->syncState, text);
        report(progressRow(sourceId, false, 0, failedMessage, text));
        return false;
    }
}

void SyncEngine::saveFailureStatus(const std::string& sourceId,
                                   const CalendarConnector::SyncState& syncState, const std::string& text) {
    // A run that failed because another connection held the write lock would meet the same lock
    // here: each try waits the busy timeout, and a lock that outlasts a few of them leaves the
    // error unrecorded.
    constexpr int tries = 4;
    for (int attempt = 0; attempt < tries && !stopping_; ++attempt) {
        try {
            // The sync state is the new one when the failure came after the merge; the
            // last-sync time is kept. A source removed meanwhile is not written back.
            store_.saveSyncStatus(sourceId, syncState, std::nullopt, text);
            return;
        } catch (const SQLiteError& error) {
            if (error.kind() != SQLiteError::Kind::busy) {
                return; // the failure being reported is the one that matters
            }
        } catch (const std::exception&) {
            return;
        }
    }
    syncLog::logger()->warn("Sync {}: the error could not be recorded, the database stayed locked", sourceId);
}

// ---- Worker threads ------------------------------------------------------------------------

void SyncEngine::reapFinishedWorkers() {
    std::vector<std::thread> done;
    {
        std::lock_guard lock(workersMutex_);
        for (const auto id : finishedWorkers_) {
            if (const auto it = workers_.find(id); it != workers_.end()) {
                done.push_back(std::move(it->second));
                workers_.erase(it);
            }
        }
        finishedWorkers_.clear();
    }
    for (auto& thread : done) {
        thread.join();
    }
}

void SyncEngine::startSync(const std::string& sourceId, Completion done) {
    if (stopping_) {
        return;
    }
    reapFinishedWorkers();
    std::lock_guard lock(workersMutex_);
    if (stopping_) {
        return; // `shutdown` has already taken the list of threads to join
    }
    // The thread records itself as finished under the same mutex, so it is always in
    // `workers_` by then.
    std::thread worker([this, sourceId, done = std::move(done)] {
        const bool changed = sync(sourceId);
        if (done) {
            done(changed);
        }
        std::lock_guard finishedLock(workersMutex_);
        finishedWorkers_.push_back(std::this_thread::get_id());
    });
    const auto id = worker.get_id();
    workers_.emplace(id, std::move(worker));
}

void SyncEngine::shutdown() {
    stopping_ = true;
    std::map<std::thread::id, std::thread> all;
    {
        std::lock_guard lock(workersMutex_);
        all.swap(workers_);
        finishedWorkers_.clear();
    }
    for (auto& [id, thread] : all) {
        thread.join();
    }
}

} // namespace harbinet
