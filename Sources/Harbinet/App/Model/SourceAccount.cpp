// Recording sign-ins and signing sources out; see SourceAccount.h.
#include "App/Model/SourceAccount.h"

#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/TaskScheduler.h"
#include "App/UI/AppLog.h"
#include "Secrets/SecretKeys.h"
#include "Secrets/SecretStore.h"
#include "Store/CalendarStore.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Engine/SyncError.h"

#include <optional>
#include <string_view>

namespace harbinet::sourceAccount {
namespace {

// The stored source, unless it is gone or on its way out.
std::optional<Source> liveSource(ModelServices& model, SourceOperations& sources,
                                 const std::string& sourceId) {
    if (sources.isRemoving(sourceId)) {
        return std::nullopt;
    }
    return model.store().source(sourceId);
}

void saveDroppingErrors(ModelServices& model, const Source& source) {
    try {
        model.store().saveSource(source);
    } catch (const std::exception& error) {
        // The reloaded list shows what the store holds.
        appLog()->error("Saving source {} failed: {}", source.id, error.what());
    }
}

// The second half of a sign-out, on the GUI thread once the source's sync has ended.
void clearSignedOut(ModelServices& model, SourceOperations& sources, const std::string& sourceId) {
    auto source = liveSource(model, sources, sourceId);
    if (!source) {
        sources.reload();
        return;
    }
    source->account.clear();
    source->syncState.clear();
    // A source the user signed out of is not failing: its last run's error goes with the account.
    source->lastError.reset();
    saveDroppingErrors(model, *source);
    try {
        model.store().removeAll(sourceId);
    } catch (const std::exception& error) {
        appLog()->error("Removing the events of source {} failed: {}", sourceId, error.what());
    }
    sources.reload();
    sources.registerConnectors();
    model.scheduleRebuild(false);
}

bool stored(const SecretStore& secrets, const Source& source, std::string_view field) {
    return secrets.get(secretKeys::key(source.id, field)).has_value();
}

} // namespace

bool isConnected(const Source& source, const SecretStore& secrets) {
    // The account is looked at first: the keyring is asked only when it can change the answer.
    switch (source.kind) {
    case SourceKind::kestrune:
        return !source.account.empty() && stored(secrets, source, "user") && stored(secrets, source, "hash");
    case SourceKind::monday:
        return !source.account.empty() && stored(secrets, source, "token");
    case SourceKind::actCloud:
        return !source.account.empty() && stored(secrets, source, "password");
    case SourceKind::google:
    case SourceKind::microsoft:
    case SourceKind::hubspot:
    case SourceKind::salesforce:
    case SourceKind::zoho:
        return !source.account.empty() || stored(secrets, source, "refresh");
    case SourceKind::local:
    case SourceKind::eventKit:
    case SourceKind::outlookMac:
        return false;
    }
    return false;
}

bool recordSignIn(ModelServices& model, SourceOperations& sources, const std::string& sourceId,
                  const std::string& account) {
    auto source = liveSource(model, sources, sourceId);
    if (!source) {
        secretKeys::forgetSource(model.secrets(), sourceId);
        return false;
    }
    // The stored copy, not the pane's: a sync may have written the source meanwhile.
    source->account = account;
    source->lastError.reset();
    saveDroppingErrors(model, *source);
    sources.reload();
    sources.registerConnectors();
    sources.sync(sourceId);
    return true;
}

void recordFailedSignIn(ModelServices& model, SourceOperations& sources, const std::string& sourceId) {
    if (!liveSource(model, sources, sourceId)) {
        secretKeys::forgetSource(model.secrets(), sourceId);
        return;
    }
    sources.registerConnectors();
}

void signIn(ModelServices& model, SourceOperations& sources, const std::string& sourceId,
            std::function<SignInOutcome()> work, std::function<void(const SignInEnd&)> ended) {
    TaskScheduler* scheduler = &model.scheduler();
    ModelServices* owner = &model;
    SourceOperations* operations = &sources;
    model.runInBackground([=, work = std::move(work), ended = std::move(ended)] {
        SignInEnd end;
        try {
            end.outcome = work();
        } catch (const SyncError& error) {
            end.error = error.errorDescription();
            end.subscriptionRequired = error.kind() == SyncError::Kind::subscriptionRequired;
        } catch (const std::exception& error) {
            end.error = error.what();
        }
        scheduler->post([=] {
            if (end.outcome) {
                recordSignIn(*owner, *operations, sourceId, end.outcome->account);
            } else {
                recordFailedSignIn(*owner, *operations, sourceId);
            }
            if (ended) {
                ended(end);
            }
        });
    });
}

std::size_t unsentEdits(ModelServices& model, const std::string& sourceId) {
    return model.store().dirtyEvents(sourceId).size();
}

void signOut(ModelServices& model, SourceOperations& sources, const std::string& sourceId,
             std::function<void()> done) {
    SyncEngine& engine = model.engine();
    std::shared_ptr<CalendarConnector> connector = engine.connector(sourceId);
    // Without a connector no new run starts while the old one is waited for.
    engine.unregisterConnector(sourceId);
    std::shared_ptr<SecretStore> secrets = model.sharedSecrets();
    TaskScheduler* scheduler = &model.scheduler();
    ModelServices* owner = &model;
    SourceOperations* operations = &sources;
    model.runInBackground([=, &engine] {
        if (connector) {
            connector->signOut();
        }
        secretKeys::forgetSource(*secrets, sourceId);
        // A run under way would write its events and its state back over the cleared ones.
        engine.waitUntilIdle(sourceId);
        scheduler->post([owner, operations, sourceId, done] {
            clearSignedOut(*owner, *operations, sourceId);
            if (done) {
                done();
            }
        });
    });
}

} // namespace harbinet::sourceAccount
