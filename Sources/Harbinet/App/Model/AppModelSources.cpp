// The application model's sources: their connectors, syncs, adding, removal, settings, and
// the source new events go to. See AppModel.h; the rules themselves live in SourceRules.
#include "App/Model/AppModel.h"
#include "App/Model/ConnectorFactory.h"
#include "App/Model/SourceRules.h"
#include "App/Model/TaskScheduler.h"
#include "App/Model/WorkerThreads.h"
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
std::shared_ptr<CalendarConnector> AppModel::connector(const Source& source) const {
    return connectors_->make(source);
}

void AppModel::registerConnectors() {
    for (const Source& source : store_->sources()) {
        // A source on its way out stays without a connector, so no run starts under the removal.
        if (isRemoving(source.id)) {
            engine_->unregisterConnector(source.id);
            continue;
        }
        if (auto made = connector(source)) {
            engine_->registerConnector(std::move(made), source.id);
        } else {
            engine_->unregisterConnector(source.id);
        }
    }
}

void AppModel::syncAll(bool force) {
    const Instant callTime = now();
    for (const Source& source : store_->sources()) {
        if (!source.enabled || source.kind == SourceKind::local) {
            continue;
        }
        if (force || sourceRules::isDueOnTick(source, callTime, engine_->isDue(source.id, now()))) {
            engine_->startSync(source.id);
        }
    }
}

void AppModel::cancelSync() {
    for (const Source& source : sources_) {
        if (auto it = progress_.find(source.id); it != progress_.end()) {
            it->second.running = false;
        }
    }
    emit progressChanged();
}

bool AppModel::isSyncing() const {
    return std::any_of(progress_.begin(), progress_.end(),
                       [](const auto& entry) { return entry.second.running; });
}

Source AppModel::addSource(SourceKind kind, const std::string& account) {
    const std::string uuid = stdText(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const std::string id = sourceRules::newSourceId(kind, uuid);
    Source source;
    if (auto stored = store_->source(id)) {
        source = *stored;
    } else {
        source = Source(id, kind, std::nullopt, account, true, 15);
    }
    source.enabled = true;
    if (kind == SourceKind::eventKit || kind == SourceKind::kestrune) {
        source.syncIntervalMin = sourceRules::defaultInterval(kind);
    }
    try {
        store_->saveSource(source);
    } catch (const std::exception& error) {
        // The reloaded list shows what the store holds.
        appLog()->error("Saving source {} failed: {}", id, error.what());
    }
    reloadSources();
    return source;
}

void AppModel::removeSource(const std::string& id, std::function<void()> done) {
    std::shared_ptr<CalendarConnector> connector = engine_->connector(id);
    SyncEngine* engine = engine_.get();
    std::shared_ptr<SecretStore> secrets = secrets_;
    std::shared_ptr<TaskScheduler> scheduler = scheduler_;
    // A sign-in that ends meanwhile must not save the source again or register its connector.
    removing_.insert(id);
    // Signing out may talk to the service and the secret store may wait on the keyring, and a
    // sync under way may take a while to end: none of that blocks the GUI thread.
    workers_->start([=, this] {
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
                store_->deleteSource(id);
            } catch (const std::exception& error) {
                // The reloaded list shows what the store holds.
                appLog()->error("Removing source {} failed: {}", id, error.what());
            }
            removing_.erase(id);
            reloadSources();
            scheduleRebuild(false);
            if (done) {
                done();
            }
        });
    });
}

void AppModel::runInBackground(std::function<void()> work) {
    workers_->start(std::move(work));
}

void AppModel::setSourceEnabled(const std::string& id, bool enabled) {
    auto source = store_->source(id);
    if (!source) {
        return;
    }
    source->enabled = enabled;
    try {
        store_->saveSource(*source);
    } catch (const std::exception& error) {
        // The reloaded list shows what the store holds.
        appLog()->error("Saving source {} failed: {}", id, error.what());
    }
    reloadSources();
    scheduleRebuild(false); // disabled sources are left out of the index
}

void AppModel::setInterval(const std::string& id, int minutes) {
    auto source = store_->source(id);
    if (!source) {
        return;
    }
    source->syncIntervalMin = minutes;
    try {
        store_->saveSource(*source);
    } catch (const std::exception& error) {
        // The reloaded list shows what the store holds.
        appLog()->error("Saving source {} failed: {}", id, error.what());
    }
    reloadSources();
}

std::string AppModel::sourceForNewEvents() const {
    std::optional<std::string> defaultSource;
    if (const auto stored = preferences_->find(pref::defaultSourceForNew)) {
        defaultSource = stdText(*stored);
    }
    return sourceRules::sourceForNewEvents(
        sources_, stdText(preferences_->find(pref::dataSource).value_or(QStringLiteral("all"))),
        defaultSource);
}

void AppModel::reloadSources() {
    sources_ = store_->sources();
    emit sourcesChanged();
}

std::optional<SourceKind> AppModel::kindOfSource(const std::string& sourceId) const {
    auto it =
        std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.id == sourceId; });
    if (it != sources_.end()) {
        return it->kind;
    }
    // Before start-up has loaded the list (render and self-test modes), ask the store.
    if (auto stored = store_->source(sourceId)) {
        return stored->kind;
    }
    return std::nullopt;
}

} // namespace harbinet
