// The sources and what is done to them: the list the store holds, each one's sync progress,
// their connectors, syncs, adding, removal, settings, and the source new events go to.
//
// Threads: the GUI thread. A removal signs the source out, forgets its secrets and waits for
// its sync under way on a worker thread of the model (ModelServices::runInBackground), then
// deletes it on the GUI thread; syncs run on the sync engine's threads.
// Errors: a source that cannot be saved or deleted is logged, and the reloaded list shows what
// the store holds.
#pragma once

#include "App/Model/SourceProgress.h"
#include "Records/Source.h"
#include "Records/SourceCalendar.h"
#include "Records/SourceKind.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbinet {

class CalendarConnector;
class ModelServices;

class SourceOperations final : public QObject {
    Q_OBJECT
public:
    explicit SourceOperations(ModelServices& state, QObject* parent = nullptr);

    // The store's sources as of the last `reload`.
    const std::vector<Source>& list() const { return sources_; }
    // `list` = the store's sources.
    void reload();
    // The kind of the source, from the list or (before the list is loaded) the store.
    std::optional<SourceKind> kindOf(const std::string& sourceId) const;
    std::string sourceForNewEvents() const;

    const std::map<std::string, SyncProgress>& progress() const { return progress_; }
    void setProgress(const SyncProgress& progress);
    // Clears the running flags of the shown progress (the engine is not told).
    void cancelSync();
    bool isSyncing() const;

    // The connector of a source's kind, or null (missing credentials or script, or a kind
    // whose connector is not built).
    std::shared_ptr<CalendarConnector> connector(const Source& source) const;
    // Registers (or unregisters) a connector for every stored source, in store order; a source
    // whose removal is under way is left without one.
    void registerConnectors();
    // Starts a sync of the source on an engine thread and returns at once; an id the store
    // does not hold does nothing.
    void sync(const std::string& sourceId);
    // Whether a sync of the source could start: it has a connector (it was signed in).
    bool canSync(const std::string& sourceId) const;
    // Starts syncs of the enabled outside sources: all of them with `force`, else those due.
    void syncAll(bool force);

    // Creates (or for Apple Calendar reuses) an enabled source of the kind and saves it.
    Source addSource(SourceKind kind, const std::string& account);
    // Signs the source out and unregisters it, deletes its eleven secrets, waits (off the GUI
    // thread) until its sync under way has ended, then deletes it with its events and
    // calendars and asks for a rebuild. `done` runs on the GUI thread at the end.
    void removeSource(const std::string& id, std::function<void()> done = {});
    // Whether a removal of the source has started and not yet ended.
    bool isRemoving(const std::string& id) const { return removing_.count(id) > 0; }
    void setSourceEnabled(const std::string& id, bool enabled);
    void setInterval(const std::string& id, int minutes);

    // The source's calendars as the store holds them, in its order; none on a read failure.
    std::vector<SourceCalendar> calendars(const std::string& sourceId) const;
    // Includes or leaves out one of the source's calendars, then asks for a rebuild (a left-out
    // calendar's events leave the index) and a sync of the source (which pulls an included one).
    // A failed write is logged; `calendars` then reads the stored choice back.
    void setCalendarIncluded(const std::string& sourceId, const std::string& calendarId, bool included);

signals:
    void sourcesChanged();
    void progressChanged();

private:
    ModelServices& services_;
    std::vector<Source> sources_;
    std::set<std::string> removing_;
    std::map<std::string, SyncProgress> progress_;
};

} // namespace harbinet
