// The Kestrune connector: construction, the calendar, the session operations and the push
// (the pull is in KestrunePull.cpp).
#include "Sync/Connectors/Kestrune/KestruneConnector.h"

#include "Sync/Connectors/Kestrune/KestruneMapping.h"
#include "Sync/Connectors/Kestrune/KestrunePush.h"
#include "Sync/Contract/CreateKey.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/TransportError.h"

#include <utility>

namespace harbinet {

KestruneConnector::KestruneConnector(KestruneAuth auth, ConnectorEnvironment environment, Options options)
    : session_(std::move(auth), options.baseURL, options.build, options.version, environment.transport),
      environment_(std::move(environment)), options_(std::move(options)) {}

std::shared_ptr<KestruneConnector> KestruneConnector::make(SecretStore& secrets, std::string_view sourceId,
                                                           ConnectorEnvironment environment, Options options,
                                                           const std::vector<Category>& localCategories) {
    auto auth = KestruneAuth::load(secrets, sourceId);
    if (!auth) {
        return nullptr;
    }
    auto connector =
        std::make_shared<KestruneConnector>(std::move(*auth), std::move(environment), std::move(options));
    connector->setCategoryColorLookup(kestruneMapping::colorLookup(localCategories));
    return connector;
}

std::vector<RemoteCalendar> KestruneConnector::listCalendars() {
    return {RemoteCalendar{kestruneMapping::calendarId, "Kestrune", std::nullopt, false, true}};
}

void KestruneConnector::signOut() {
    session_.signOut();
}

void KestruneConnector::login() {
    session_.login();
}

KestruneColorLookup KestruneConnector::categoryColorLookup() const {
    std::lock_guard lock(lookupLock_);
    return categoryColorLookup_;
}

void KestruneConnector::setCategoryColorLookup(KestruneColorLookup lookup) {
    std::lock_guard lock(lookupLock_);
    categoryColorLookup_ = std::move(lookup);
}

std::vector<PushResult> KestruneConnector::push(const std::vector<CalendarEvent>& events,
                                                const Lookup& lookup, const Lookup& /*base*/) {
    using kestrunePush::Change;
    auto plan = kestrunePush::plan(events, lookup, categoryColorLookup(), session_.auth().deviceId,
                                   environment_.userZone(), createKey::uuid);
    std::vector<PushResult> results = std::move(plan.withoutRequest);
    // Once a request fails (or its answer says nothing of its batch) nothing more is sent: the
    // service is unreachable, refusing or confused, and the events not sent yet stay dirty for
    // the next sync.
    std::optional<std::string> failure;
    for (const Change change : {Change::insert, Change::update, Change::remove}) {
        const auto& outgoing = plan.of(change);
        for (const auto& batch : kestrunePush::batches(outgoing.records)) {
            std::vector<PushResult> batchResults;
            if (!failure) {
                try {
                    const auto answer = session_.call("update.php", kestrunePush::request(change, batch));
                    batchResults = kestrunePush::answered(change, batch, answer, outgoing.keys);
                } catch (const SyncError& error) {
                    failure = error.what();
                } catch (const TransportError& error) {
                    // Its text names no service; the user sees it as the source's last error.
                    failure = "Kestrune: " + std::string(error.what());
                }
            }
            if (failure) {
                batchResults = kestrunePush::unanswered(change, batch, outgoing.keys, *failure);
            }
            results.insert(results.end(), batchResults.begin(), batchResults.end());
        }
    }
    return results;
}

} // namespace harbinet
