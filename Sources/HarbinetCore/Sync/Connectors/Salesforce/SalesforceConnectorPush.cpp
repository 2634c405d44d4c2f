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
#include "Sync/Connectors/CRM/LostCreate.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/Contract/ChangedFields.h"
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

using changedFields::fieldSet;

// Which event fields each written field carries. The reminder's time follows the start.
const std::array<changedFields::FieldSource, 12> eventSources{{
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

// A SOQL string literal: quoted, with the escapes SOQL reads (quotes, backslash and the
// control characters it names).
std::string soqlText(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        switch (c) {
        case '\'':
            quoted += "\\'";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\f':
            quoted += "\\f";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "'";
}

} // namespace

std::vector<PushResult> SalesforceConnector::push(const std::vector<CalendarEvent>& events,
                                                  const Lookup& lookup, const Lookup& base) {
    return pushAfterLostCreates(events, lookup, base, {});
}

std::vector<PushResult> SalesforceConnector::pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                                  const Lookup& /*lookup*/,
                                                                  const Lookup& base,
                                                                  const SentCreates& sent) {
    std::vector<PushResult> results;
    results.reserve(events.size());
    for (const auto& event : events) {
        try {
            results.push_back(pushOne(event, base, sent));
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

std::optional<std::string> SalesforceConnector::lostCopy(const CalendarEvent& event,
                                                         const nlohmann::json& written,
                                                         const SentCreates& sent) const {
    const auto at = sent ? sent(event.id()) : std::nullopt;
    if (!at) {
        return std::nullopt;
    }
    std::string where = "WHERE IsRecurrence = false";
    if (const std::string subject = CRM::text(written, "Subject"); !subject.empty()) {
        where += " AND Subject = " + soqlText(subject);
    }
    where += " AND CreatedDate >= " + soqlDate(lostCreate::madeSince(*at));
    const nlohmann::json answer =
        send("GET",
             "query?q=" +
                 urlEncoding::queryComponent("SELECT " + std::string(fields) + ", CreatedDate FROM Event " +
                                             where + " ORDER BY CreatedDate LIMIT 20"),
             std::nullopt);
    const auto records = answer.find("records");
    if (records == answer.end() || !records->is_array()) {
        return std::nullopt;
    }
    for (const auto& found : *records) {
        // An all-day Event is its day and its length; a timed one its two date-times.
        const bool same =
            event.allDay
                ? lostCreate::sameEvent(written, found,
                                        {"Subject", "IsAllDayEvent", "ActivityDate", "DurationInMinutes"}, {})
                : lostCreate::sameEvent(written, found, {"Subject", "IsAllDayEvent"},
                                        {"StartDateTime", "EndDateTime"}, &SalesforceConnector::date);
        if (std::string id = CRM::text(found, "Id"); same && !id.empty()) {
            return id;
        }
    }
    return std::nullopt;
}

PushResult SalesforceConnector::pushOne(const CalendarEvent& event, const Lookup& base,
                                        const SentCreates& sent) const {
    PushResult result{event.id(), std::nullopt, std::nullopt, false, std::nullopt};
    const nlohmann::json written = record(event, zone_);
    // A copy an unanswered create made is updated with the event as it is now.
    const bool stored = event.externalId && !event.externalId->empty();
    const std::optional<std::string> takenOver =
        stored || event.deleted ? std::nullopt : lostCopy(event, written, sent);
    const std::optional<std::string> id = stored ? event.externalId : takenOver;
    const bool known = id.has_value();
    const std::string path = known ? "sobjects/Event/" + urlEncoding::pathSegment(*id) : "sobjects/Event";
    if (event.deleted) {
        if (known) {
            send("DELETE", path, std::nullopt);
        }
        result.deleted = true;
        return result;
    }
    if (known) {
        const nlohmann::json changed =
            changedFields::onlyChanged(written, eventSources, CRM::changedFields(event, base));
        if (changed.empty()) {
            result.externalId = id; // nothing of the org's fields changed here
            return result;
        }
        // Salesforce answers a change with 204 and nothing else; another 2xx may not have saved it.
        const HttpResponse response = exchange("PATCH", path, changed);
        if (entityDeleted(response)) {
            result.deleted = true;
            result.externalId = takenOver; // names what was deleted there
            return result;
        }
        if (response.status != 204) {
            CRM::check(response, "Salesforce", oauth_->redactor());
            result.error =
                "Salesforce didn't save \u201C" + event.subject + "\u201D (the answer didn't confirm it).";
            return result;
        }
        result.externalId = id;
        return result;
    }
    const nlohmann::json answer = send("POST", path, written);
    if (const auto id = answer.find("id");
        id != answer.end() && id->is_string() && !id->get_ref<const std::string&>().empty()) {
        result.externalId = id->get<std::string>();
    }
    return result;
}

} // namespace harbinet
