// The Salesforce push: one request per dirty event. Salesforce answers a refused write with an
// error status, which the answer check turns into that event's error; a delete of a record it
// no longer has (404) counts as done.
//
// A change is a PATCH of the fields changed since the event's base only ("Update a Record"
// changes the fields named and keeps the rest). A change of a record deleted meanwhile answers
// 404 ("NOT_FOUND", or "ENTITY_IS_DELETED" while it lies in the recycle bin): the event is then
// reported deleted, and the engine keeps the user's version.
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/CRM/CRMUpdate.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/TransportError.h"
#include "Util/OutsideJson.h"
#include "Util/UrlEncoding.h"

#include <array>
#include <utility>

namespace harbinet {
namespace {

using CRM::fieldSet;

// Which event fields each written field carries. The reminder's time follows the start.
const std::array<CRM::FieldSource, 12> eventSources{{
    {"Subject", fieldSet({EventField::subject})},
    {"Location", fieldSet({EventField::location})},
    {"Description", fieldSet({EventField::note})},
    {"IsPrivate", fieldSet({EventField::privacy})},
    {"ShowAs", fieldSet({EventField::busyStatus})},
    {"IsAllDayEvent", fieldSet({EventField::timing})},
    {"StartDateTime", fieldSet({EventField::timing})},
    {"EndDateTime", fieldSet({EventField::timing})},
    {"ActivityDate", fieldSet({EventField::timing})},
    {"DurationInMinutes", fieldSet({EventField::timing})},
    {"IsReminderSet", fieldSet({EventField::alarm})},
    {"ReminderDateTime", fieldSet({EventField::alarm, EventField::timing})},
}};

// Whether a refused change says the record is gone: 404, or the error code "ENTITY_IS_DELETED"
// in the first entry of Salesforce's error list, whatever the status.
bool entityDeleted(const HttpResponse& response) {
    if (response.status == 404) {
        return true;
    }
    if (response.status < 400) {
        return false;
    }
    const auto answer = outsideJson::parse(response.body);
    return answer && answer->is_array() && !answer->empty() &&
           CRM::text(answer->front(), "errorCode") == "ENTITY_IS_DELETED";
}

} // namespace

std::vector<PushResult> SalesforceConnector::push(const std::vector<CalendarEvent>& events,
                                                  const Lookup& /*lookup*/, const Lookup& base) {
    std::vector<PushResult> results;
    results.reserve(events.size());
    for (const auto& event : events) {
        try {
            results.push_back(pushOne(event, base));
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

PushResult SalesforceConnector::pushOne(const CalendarEvent& event, const Lookup& base) const {
    PushResult result{event.id(), std::nullopt, std::nullopt, false, std::nullopt};
    const bool known = event.externalId && !event.externalId->empty();
    const std::string path =
        known ? "sobjects/Event/" + urlEncoding::pathSegment(*event.externalId) : "sobjects/Event";
    if (event.deleted) {
        if (known) {
            send("DELETE", path, std::nullopt);
        }
        result.deleted = true;
        return result;
    }
    if (known) {
        const nlohmann::json changed =
            CRM::onlyChanged(record(event, zone_), eventSources, CRM::changedFields(event, base));
        if (changed.empty()) {
            result.externalId = event.externalId; // nothing of the org's fields changed here
            return result;
        }
        // Salesforce answers a change with 204 and nothing else; another 2xx may not have saved it.
        const HttpResponse response = exchange("PATCH", path, changed);
        if (entityDeleted(response)) {
            result.deleted = true;
            return result;
        }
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
