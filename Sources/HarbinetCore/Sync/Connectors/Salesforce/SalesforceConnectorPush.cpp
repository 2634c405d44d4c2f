// The Salesforce push: one request per dirty event. Salesforce answers a refused write with an
// error status, which the answer check turns into that event's error; a delete of a record it
// no longer has (404) counts as done.
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/Engine/SyncError.h"
#include "Sync/Engine/SyncStopped.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/TransportError.h"

#include <utility>

namespace harbinet {

std::vector<PushResult> SalesforceConnector::push(const std::vector<CalendarEvent>& events,
                                                  const Lookup& /*lookup*/, const Lookup& /*base*/) {
    std::vector<PushResult> results;
    results.reserve(events.size());
    for (const auto& event : events) {
        try {
            results.push_back(pushOne(event));
        } catch (const SyncError& error) {
            results.push_back(
                PushResult{event.id(), std::nullopt, std::nullopt, false, error.errorDescription()});
        } catch (const TransportError& error) {
            results.push_back(PushResult{event.id(), std::nullopt, std::nullopt, false,
                                         "Salesforce: " + std::string(error.what())});
        } catch (const SyncStopped&) {
            // The application is quitting: what was sent so far is reported, the rest stays dirty.
            break;
        }
    }
    return results;
}

PushResult SalesforceConnector::pushOne(const CalendarEvent& event) const {
    PushResult result{event.id(), std::nullopt, std::nullopt, false, std::nullopt};
    const bool known = event.externalId && !event.externalId->empty();
    const std::string path =
        known ? "sobjects/Event/" + CRM::pathSegment(*event.externalId) : "sobjects/Event";
    if (event.deleted) {
        if (known) {
            send("DELETE", path, std::nullopt);
        }
        result.deleted = true;
        return result;
    }
    if (known) {
        // Salesforce answers a change with 204 and nothing else; another 2xx may not have saved it.
        const HttpResponse response = exchange("PATCH", path, record(event, zone_));
        if (response.status != 204) {
            CRM::check(response, "Salesforce", oauth_->redactor());
            result.error =
                "Salesforce didn't save \u201C" + event.subject + "\u201D (the answer didn't confirm it).";
            return result;
        }
        result.externalId = event.externalId;
        return result;
    }
    const nlohmann::json answer = send("POST", path, record(event, zone_));
    if (const auto id = answer.find("id");
        id != answer.end() && id->is_string() && !id->get_ref<const std::string&>().empty()) {
        result.externalId = id->get<std::string>();
    }
    return result;
}

} // namespace harbinet
