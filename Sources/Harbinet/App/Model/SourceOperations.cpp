// The sources: their connectors, syncs, adding, removal, settings, and the source new events
// go to. See SourceOperations.h; the rules themselves live in SourceRules.
#include "App/Model/SourceOperations.h"

#include "App/Model/ConnectorFactory.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceRules.h"
#include "App/Model/TaskScheduler.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "App/UI/QtText.h"
#include "Secrets/SecretKeys.h"
#include "Secrets/SecretStore.h"
#include "Store/CalendarStore.h"
#include "Sync/Engine/SyncEngine.h"

#include <QUuid>
#include <algorithm>

namespace harbinet {

SourceOperations::SourceOperations(ModelServices& state, QObject* parent)
    : QObject(parent), services_(state) {}

void SourceOperations::setProgress(const SyncProgress& progress) {
    progress_[progress.sourceId] = progress;
    emit progressChanged();
}

void SourceOperations::sync(const std::string& sourceId) {
    if (services_.store().source(sourceId)) {
        services_.engine().startSync(sourceId);
    }
}

bool SourceOperations::canSync(const std::string& sourceId) const {
    return services_.engine().connector(sourceId) != nullptr;
}

std::shared_ptr<CalendarConnector> SourceOperations::connector(const Source& source) const {
    return services_.connectorFactory().make(source);
}

void SourceOperations::registerConnectors() {
    for (const Source& source : services_.store().sources()) {
        // A source on its way out stays without a connector, so no run starts under the removal.
        if (isRemoving(source.id)) {
            services_.engine().unregisterConnector(source.id);
            continue;
        }
        if (auto made = connector(source)) {
            services_.engine().registerConnector(std::move(made), source.id);
        } else {
            services_.engine().unregisterConnector(source.id);
        }
    }
}

void SourceOperations::syncAll(bool force) {
    const Instant callTime = services_.now();
    for (const Source& source : services_.store().sources()) {
        if (!source.enabled || source.kind == SourceKind::local) {
            continue;
        }
        if (force || sourceRules::isDueOnTick(source, callTime,
                                              services_.engine().isDue(source.id, services_.now()))) {
            services_.engine().startSync(source.id);
        }
    }
}

void SourceOperations::cancelSync() {
    for (const Source& source : sources_) {
        if (auto it = progress_.find(source.id); it != progress_.end()) {
            it->second.running = false;
        }
    }
    emit progressChanged();
}

bool SourceOperations::isSyncing() const {
    return std::any_of(progress_.begin(), progress_.end(),
                       [](const auto& entry) { return entry.second.running; });
}

Source SourceOperations::addSource(SourceKind kind, const std::string& account) {
    const std::string uuid = stdText(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const std::string id = sourceRules::newSourceId(kind, uuid);
    Source source;
    if (auto stored = services_.store().source(id)) {
        source = *stored;
    } else {
        source = Source(id, kind, std::nullopt, account, true, 15);
    }
    source.enabled = true;
    if (kind == SourceKind::eventKit || kind == SourceKind::kestrune) {
        source.syncIntervalMin = sourceRules::defaultInterval(kind);
    }
    try {
        services_.store().saveSource(source);
    } catch (const std::exception& error) {
        // The reloaded list shows what the store holds.
        appLog()->error("Saving source {} failed: {}", id, error.what());
    }
    reload();
    return source;
}

void SourceOperations::removeSource(const std::string& id, std::function<void()> done) {
    std::shared_ptr<CalendarConnector> connector = services_.engine().connector(id);
    SyncEngine* engine = &services_.engine();
    std::shared_ptr<SecretStore> secrets = services_.sharedSecrets();
    std::shared_ptr<TaskScheduler> scheduler = services_.sharedScheduler();
    // A sign-in that ends meanwhile must not save the source again or register its connector.
    removing_.insert(id);
    // Signing out may talk to the service and the secret store may wait on the keyring, and a
    // sync under way may take a while to end: none of that blocks the GUI thread.
    services_.runInBackground([=, this] {
        if (connector) {
            connector->signOut();
        }
        engine->unregisterConnector(id);
        secretKeys::forgetSource(*secrets, id);
        // Deleting the rows under a running sync would let it write them back; without a
        // connector no new run starts, so wait for the one under way to end.
        engine->waitUntilIdle(id);
        scheduler->post([this, id, done] {
            try {
                services_.store().deleteSource(id);
            } catch (const std::exception& error) {
                // The reloaded list shows what the store holds.
                appLog()->error("Removing source {} failed: {}", id, error.what());
            }
            removing_.erase(id);
            reload();
            services_.scheduleRebuild(false);
            if (done) {
                done();
            }
        });
    });
}

void SourceOperations::setSourceEnabled(const std::string& id, bool enabled) {
    auto source = services_.store().source(id);
    if (!source) {
        return;
    }
    source->enabled = enabled;
    try {
        services_.store().saveSource(*source);
    } catch (const std::exception& error) {
        // The reloaded list shows what the store holds.
        appLog()->error("Saving source {} failed: {}", id, error.what());
    }
    reload();
    services_.scheduleRebuild(false); // disabled sources are left out of the index
}

void SourceOperations::setInterval(const std::string& id, int minutes) {
    auto source = services_.store().source(id);
    if (!source) {
        return;
    }
    source->syncIntervalMin = minutes;
    try {
        services_.store().saveSource(*source);
    } catch (const std::exception& error) {
        // The reloaded list shows what the store holds.
        appLog()->error("Saving source {} failed: {}", id, error.what());
    }
    reload();
}

std::vector<SourceCalendar> SourceOperations::calendars(const std::string& sourceId) const {
    return services_.store().calendars(sourceId);
}

void SourceOperations::setCalendarIncluded(const std::string& sourceId, const std::string& calendarId,
                                           bool included) {
    try {
        services_.store().setCalendarIncluded(calendarId, included);
    } catch (const std::exception& error) {
        // The list read back shows the stored choice again.
        appLog()->error("Saving the calendar choice of {} failed: {}", sourceId, error.what());
    }
    services_.scheduleRebuild(false);
    sync(sourceId);
}

std::string SourceOperations::sourceForNewEvents() const {
    std::optional<std::string> defaultSource;
    if (const auto stored = services_.preferences().find(pref::defaultSourceForNew)) {
        defaultSource = stdText(*stored);
    }
    return sourceRules::sourceForNewEvents(
        sources_, stdText(services_.preferences().find(pref::dataSource).value_or(QStringLiteral("all"))),
        defaultSource);
}

void SourceOperations::reload() {
    sources_ = services_.store().sources();
    emit sourcesChanged();
}

std::optional<SourceKind> SourceOperations::kindOf(const std::string& sourceId) const {
    auto it =
        std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.id == sourceId; });
    if (it != sources_.end()) {
        return it->kind;
    }
    // Before start-up has loaded the list (render and self-test modes), ask the store.
    if (auto stored = services_.store().source(sourceId)) {
        return stored->kind;
    }
    return std::nullopt;
}

} // namespace harbinet
