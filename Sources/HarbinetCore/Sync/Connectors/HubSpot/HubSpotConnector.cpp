// The HubSpot connector: construction, the calendars, the request function and the push (the
// pull is in HubSpotPull.cpp, the record mapping in HubSpotMapping.cpp, the sign-in in
// HubSpotSignIn.cpp).
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/CRM/CRMUpdate.h"
#include "Sync/Connectors/CRM/LostCreate.h"
#include "Sync/Contract/ChangedFields.h"
#include "Sync/Contract/ServiceAnswer.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/TransportError.h"
#include "Util/UrlEncoding.h"

#include <array>
#include <utility>

namespace harbinet {
namespace {

using changedFields::fieldSet;

// Which event fields each written property carries. A meeting's "hs_timestamp" is its start.
const std::array<changedFields::FieldSource, 6> meetingSources{{
    {"hs_meeting_title", fieldSet({EventField::subject})},
    {"hs_meeting_body", fieldSet({EventField::note})},
    {"hs_meeting_location", fieldSet({EventField::location})},
    {"hs_timestamp", fieldSet({EventField::timing})},
    {"hs_meeting_start_time", fieldSet({EventField::timing})},
    {"hs_meeting_end_time", fieldSet({EventField::timing})},
}};
// A call is stored as a start and a length, so a moved call selects both "hs_timestamp" and
// "hs_call_duration" here. changedProperties then takes the duration out again when the length is
// the same.
const std::array<changedFields::FieldSource, 4> callSources{{
    {"hs_call_title", fieldSet({EventField::subject})},
    {"hs_call_body", fieldSet({EventField::note})},
    {"hs_timestamp", fieldSet({EventField::timing})},
    {"hs_call_duration", fieldSet({EventField::timing})},
}};

} // namespace

// Uses the default Options, so the API host is whatever Options starts with. make() is the way to
// a connector whose host comes from the given endpoints.
HubSpotConnector::HubSpotConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment)
    : HubSpotConnector(std::move(oauth), std::move(environment), Options{}) {}

HubSpotConnector::HubSpotConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment,
                                   Options options)
    : oauth_(std::move(oauth)), environment_(std::move(environment)), options_(std::move(options)) {}

std::shared_ptr<OAuthSession> HubSpotConnector::session(const ClientConfiguration& clients,
                                                        std::shared_ptr<SecretStore> secrets,
                                                        const std::string& sourceId, HttpTransport transport,
                                                        const OAuthEndpoints& endpoints) {
    auto config = OAuthConfig::hubspot(clients.value(ClientConfiguration::hubspotClientId),
                                       clients.value(ClientConfiguration::hubspotClientSecret),
                                       clients.value(ClientConfiguration::hubspotRedirect), endpoints);
    return std::make_shared<OAuthSession>(std::move(config), std::move(secrets), sourceId,
                                          std::move(transport));
}

std::shared_ptr<HubSpotConnector> HubSpotConnector::make(const ClientConfiguration& clients,
                                                         std::shared_ptr<SecretStore> secrets,
                                                         const std::string& sourceId,
                                                         ConnectorEnvironment environment,
                                                         const OAuthEndpoints& endpoints) {
    Options options;
    // The API host and the session below are taken from the same endpoints, so record requests and
    // the sign-in stay on one set of addresses.
    options.apiHost = endpoints.hubspotApi;
    // The transport is copied out of the environment here, before the next line moves the
    // environment away. The two lines can't be swapped or merged.
    auto oauth = session(clients, std::move(secrets), sourceId, environment.transport, endpoints);
    return std::make_shared<HubSpotConnector>(std::move(oauth), std::move(environment), std::move(options));
}

// A fixed list that needs no request. The ids double as the object types in the addresses, as the
// keys of props() and as what pushOne compares an event's calendar with, so they must stay the
// same everywhere.
std::vector<RemoteCalendar> HubSpotConnector::listCalendars() {
    return {RemoteCalendar{std::string(meetings), "Meetings", std::nullopt, false, true},
            RemoteCalendar{std::string(calls), "Calls", std::nullopt, false, false}};
}

void HubSpotConnector::signOut() {
    oauth_->signOut();
}

// The properties to ask for when records are read, by object type. lostCopy looks its type up with
// at(), which throws for a type without an entry, and compares records by these values. A property
// it compares must therefore be listed here too.
const std::map<std::string, std::vector<std::string>, std::less<>>& HubSpotConnector::props() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table{
        {std::string(meetings),
         {"hs_meeting_title", "hs_meeting_body", "hs_meeting_start_time", "hs_meeting_end_time",
          "hs_meeting_location", "hs_lastmodifieddate"}},
        {std::string(calls),
         {"hs_call_title", "hs_call_body", "hs_timestamp", "hs_call_duration", "hs_lastmodifieddate"}},
    };
    return table;
}

std::string HubSpotConnector::objects(std::string_view type) const {
    return options_.apiHost + "/crm/v3/objects/" + std::string(type);
}

// The id is encoded as a single path segment, so a slash in it can't lead to another address. It
// must not be empty, as the address would then name no record; pushOne drops empty ids before
// coming here.
std::string HubSpotConnector::object(std::string_view type, const std::string& id) const {
    return objects(type) + "/" + urlEncoding::pathSegment(id);
}

// For requests where a bad status simply means failure: the caller gets a JSON object or an
// exception. A change goes through exchange instead, because pushOne gives its 404 a meaning of
// its own.
HubSpotConnector::Json HubSpotConnector::send(const std::string& method, const std::string& address,
                                              const std::optional<Json>& body) {
    const HttpResponse response = exchange(method, address, body);
    // Deleting a record HubSpot no longer has is what the caller wanted anyway.
    if (method == "DELETE" && (response.status == 204 || response.status == 404)) {
        // Returned before the body is read: a 204 carries none, and reading an empty body as an
        // object would fail a delete that worked.
        return Json::object();
    }
    // The status is checked before the body is read, so a refusal is reported as such and not as
    // an unreadable answer.
    CRM::check(response, "HubSpot", oauth_->redactor());
    return serviceAnswer::read(response.body, "HubSpot");
}

// Returns the answer whatever its status, so each caller has to check it before using the body.
HttpResponse HubSpotConnector::exchange(const std::string& method, const std::string& address,
                                        const std::optional<Json>& body) {
    HttpRequest request;
    request.method = method;
    request.url = address;
    request.timeout = requestTimeout;
    if (body) {
        // Invalid UTF-8 in a local text is replaced rather than failing the whole request.
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
        request.headers.emplace_back("Content-Type", "application/json");
    }
    return oauth_->send(request);
}

// Cuts the full set of properties down to those whose event fields differ from the last agreed
// copy, so edits made in HubSpot to other properties aren't overwritten. A meeting with just a new
// subject sends "hs_meeting_title" alone. The outcome can be empty, which pushOne takes as nothing
// to send.
HubSpotConnector::Json HubSpotConnector::changedProperties(const CalendarEvent& event, std::string_view type,
                                                           const Json& all, const Lookup& base) {
    const auto agreed = CRM::baseOf(event, base);
    if (!agreed) {
        return all; // the service's copy is unknown here: every property goes, as before
    }
    const EventFields changed = eventFields::toSend(event, &*agreed);
    Json out = type == calls ? changedFields::onlyChanged(all, callSources, changed)
                             : changedFields::onlyChanged(all, meetingSources, changed);
    // A call moved but as long as before keeps its duration as HubSpot has it: the local slot
    // is at least 15 minutes, so a 10-minute call would come back as 15.
    if (type == calls && !CRM::lengthChanged(event, agreed)) {
        // A 10-minute call moved from 9:00 to 11:00 counts as changed timing, which selects both
        // the start and the duration. After this, only "hs_timestamp" goes.
        out.erase("hs_call_duration");
    }
    return out;
}

// ---- Push ----------------------------------------------------------------------------------

std::vector<PushResult> HubSpotConnector::push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                               const Lookup& base) {
    // The empty last argument means no record of earlier creates: lostCopy then returns at once,
    // and events without an id are created without a search.
    return pushAfterLostCreates(events, lookup, base, {});
}

std::vector<PushResult> HubSpotConnector::pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                               const Lookup& /*lookup*/, const Lookup& base,
                                                               const SentCreates& sent) {
    // Results follow the order of the events but can be fewer. If the second of three is stopped,
    // one result comes back, and neither the second nor the third has one. A service or connection
    // error doesn't end the loop, as pushOne turns it into that event's result.
    std::vector<PushResult> results;
    results.reserve(events.size());
    for (const auto& event : events) {
        try {
            results.push_back(pushOne(event, base, sent));
        } catch (const SyncStopped&) {
            // The application is quitting: what was sent so far is reported, the rest stays dirty.
            break;
        }
    }
    return results;
}

// Finds the record made by an earlier create whose answer never arrived. Without it, sending the
// event again would make a second record in HubSpot.
std::optional<std::string> HubSpotConnector::lostCopy(const CalendarEvent& event, std::string_view type,
                                                      const Json& written, const SentCreates& sent) {
    // An event with no earlier create on record costs no search.
    const auto at = sent ? sent(event.id()) : std::nullopt;
    if (!at) {
        return std::nullopt;
    }
    // The CRM search: filters in one group all hold; dates are compared as milliseconds.
    const char* title = type == calls ? "hs_call_title" : "hs_meeting_title";
    // Records made before the lost create could have been sent are left out, so an older
    // look-alike isn't taken over.
    Json filters =
        Json::array({Json{{"propertyName", "hs_createdate"},
                          {"operator", "GTE"},
                          {"value", std::to_string(millisSinceEpoch(lostCreate::madeSince(*at)))}}});
    // The title just narrows the search and is left out when empty; sameEvent below decides on
    // each hit.
    if (const std::string subject = CRM::text(written, title); !subject.empty()) {
        filters.push_back(Json{{"propertyName", title}, {"operator", "EQ"}, {"value", subject}});
    }
    // Oldest first, so of several equal records the earliest made is taken. One page is read.
    const Json body = {
        {"filterGroups", Json::array({Json{{"filters", filters}}})},
        {"properties", props().at(std::string(type))},
        {"sorts", Json::array({Json{{"propertyName", "hs_createdate"}, {"direction", "ASCENDING"}}})},
        {"limit", pageSize}};
    // A failed search throws out to pushOne, which reports the error and creates nothing, since a
    // create now could be a duplicate.
    const Json answer = send("POST", objects(type) + "/search", body);
    const auto results = answer.find("results");
    if (results == answer.end() || !results->is_array()) {
        return std::nullopt;
    }
    for (const auto& record : *results) {
        const auto properties = record.is_object() ? record.find("properties") : record.end();
        if (properties == record.end()) {
            continue;
        }
        // A call has no end property, so its title, duration and start are compared; for a meeting
        // it is the title, start and end. The body and location play no part.
        const bool same =
            type == calls
                ? lostCreate::sameEvent(written, *properties, {title, "hs_call_duration"}, {"hs_timestamp"})
                : lostCreate::sameEvent(written, *properties, {title},
                                        {"hs_meeting_start_time", "hs_meeting_end_time"});
        // A match without a usable id can't be addressed, so the search goes on to the next
        // record.
        if (std::string id = CRM::text(record, "id"); same && !id.empty()) {
            return id;
        }
    }
    return std::nullopt;
}

// Deletes, changes or creates one record. SyncError and TransportError end up in the result, while
// SyncStopped passes through to end the caller's loop.
PushResult HubSpotConnector::pushOne(const CalendarEvent& event, const Lookup& base,
                                     const SentCreates& sent) {
    // Any calendar other than calls is pushed as a meeting.
    const std::string_view type = event.calendarRemoteId == calls ? calls : meetings;
    // An empty id names no record: the event is treated as never sent.
    std::optional<std::string> id =
        event.externalId && !event.externalId->empty() ? event.externalId : std::nullopt;
    PushResult result;
    result.localId = event.id();
    try {
        if (event.deleted) {
            // An event deleted here before it got an id has nothing to delete by id, so it is
            // reported as deleted without a request.
            if (id) {
                send("DELETE", object(type, *id));
            }
            result.deleted = true;
            return result;
        }
        const Json all = properties(event, type, environment_.userZone());
        // A copy an unanswered create made is written over with the event as it is now.
        bool takingOver = false;
        if (!id) {
            id = lostCopy(event, type, all, sent);
            takingOver = id.has_value();
        }
        if (id) {
            const Json changed = changedProperties(event, type, all, base);
            if (changed.empty()) {
                // The id is still reported, so a lost copy that already matches gets tied to its
                // event.
                result.externalId = id; // nothing of the service's fields changed here
                return result;
            }
            // HubSpot answers a change with the record; a record archived meanwhile answers 404
            // ("Object not found"), and the engine then keeps the user's version.
            const HttpResponse response = exchange("PATCH", object(type, *id), Json{{"properties", changed}});
            // Has to come before the general check, which would make an ordinary error of it. The
            // id is passed on for a copy just taken over, because the event itself doesn't hold
            // that one yet.
            if (response.status == 404) {
                result.deleted = true;
                result.externalId = takingOver ? id : std::nullopt; // names what was deleted there
                return result;
            }
            CRM::check(response, "HubSpot", oauth_->redactor());
            // A good status alone isn't taken as saved: the answer must also hold the record's id.
            if (!serviceAnswer::read(response.body, "HubSpot").contains("id")) {
                result.error =
                    "HubSpot didn't save \u201C" + event.subject + "\u201D (the answer didn't confirm it).";
                return result;
            }
            result.externalId = id;
            return result;
        }
        // Reached only without an id and without a lost copy, so all properties go. A failed
        // status throws in send and never gets to the id below.
        const Json answer = send("POST", objects(type), Json{{"properties", all}});
        // A created record without a usable id keeps the event without one rather than with an
        // empty id that would address no record.
        if (const auto created = answer.find("id"); created != answer.end()) {
            if (std::string text = CRM::text(*created); !text.empty()) {
                result.externalId = std::move(text);
            }
        }
    } catch (const SyncError& error) {
        // Built anew with just the local id and the message, so no id or deleted mark set earlier
        // is reported along with an error.
        result = PushResult{event.id(), std::nullopt, std::nullopt, false, error.what()};
    } catch (const TransportError& error) {
        result = PushResult{event.id(), std::nullopt, std::nullopt, false,
                            "HubSpot: " + std::string(error.what())};
    }
    return result;
}

} // namespace harbinet
