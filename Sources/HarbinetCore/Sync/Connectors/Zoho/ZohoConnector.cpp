// The Zoho connector's requests, calendars and pull (see ZohoConnector.h). The record mapping
// is in ZohoConnectorMapping.cpp, the push in ZohoConnectorPush.cpp.
#include "Sync/Connectors/Zoho/ZohoConnector.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/CRM/CRMApiOrigin.h"
#include "Sync/Connectors/CRM/CRMFlag.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/ServiceAnswer.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Util/InternetDateTime.h"

#include <algorithm>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;

// The answer's "data" list; records that are not objects are skipped by the callers. Zoho
// answers 204 when nothing matches and sends the list with every 200, so a 200 without one
// is not Zoho's answer: read as "no records", it would move the saved point past changes
// never read. The 204 is taken before the body is read.
const Json& dataList(const Json& answer) {
    // On a JSON value that is not an object, `find` gives end(), so an answer that is a bare list
    // or text ends in the same error as a missing "data".
    const auto it = answer.find("data");
    if (it == answer.end() || !it->is_array()) {
        throw serviceAnswer::unreadable("Zoho");
    }
    // The reference points into `answer`, so the caller must keep the answer alive while it walks
    // the list.
    return *it;
}

// Another page follows only when "info" says so with a JSON Boolean.
bool moreRecords(const Json& answer) {
    const auto info = answer.find("info");
    return info != answer.end() && CRM::flag(*info, "more_records").value_or(false);
}

std::string pageQuery(int page) {
    return "page=" + std::to_string(page) + "&per_page=" + std::to_string(ZohoConnector::pageSize);
}

// A stored watermark as it is sent again: re-written from the instant it names, so only a
// date-time this connector could have written goes into the header. An unreadable one counts
// as none, and the module is read whole once more rather than failing every pull.
std::optional<std::string> watermark(const CalendarConnector::SyncState& state, const std::string& module) {
    // The key must match the one `pull` writes, "since." and the module's name; a different
    // spelling would make every pull a full one.
    const auto it = state.find("since." + module);
    if (it == state.end()) {
        return std::nullopt;
    }
    const auto instant = parseInternetDateTime(it->second);
    if (!instant) {
        return std::nullopt;
    }
    return ZohoConnector::utcText(*instant);
}

// The id becomes part of the request path, so `pull` lets only these two names through.
bool isModule(const std::string& remoteId) {
    return remoteId == ZohoConnector::eventsModule || remoteId == ZohoConnector::callsModule;
}

} // namespace

ZohoConnector::ZohoConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment)
    : ZohoConnector(std::move(oauth), std::move(environment), Options{}) {}

// `zone_` is read from the member `environment_`, because the parameter has already been moved
// from. This relies on `environment_` being declared before `zone_` in the class.
ZohoConnector::ZohoConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment,
                             Options options)
    : oauth_(std::move(oauth)), environment_(std::move(environment)), zone_(environment_.userZone()),
      options_(std::move(options)) {}

std::shared_ptr<ZohoConnector> ZohoConnector::make(const ClientConfiguration& clients,
                                                   std::shared_ptr<SecretStore> secrets,
                                                   const std::string& sourceId,
                                                   ConnectorEnvironment environment,
                                                   const OAuthEndpoints& endpoints) {
    auto config = OAuthConfig::zoho(clients.value(ClientConfiguration::zohoClientId),
                                    clients.value(ClientConfiguration::zohoClientSecret),
                                    clients.zohoScopeList(), endpoints);
    // The transport is taken from `environment` here, before the return statement moves
    // `environment` into the connector.
    auto session = std::make_shared<OAuthSession>(std::move(config), std::move(secrets), sourceId,
                                                  environment.transport);
    Options options;
    options.apiDomain = endpoints.zohoApi;
    options.apiHosts = endpoints.zohoApiHosts;
    return std::make_shared<ZohoConnector>(std::move(session), std::move(environment), std::move(options));
}

Instant ZohoConnector::now() const {
    return environment_.now();
}

// The modules are fixed, so no request is made. Each module's name serves as both id and title,
// and these ids are the ones `isModule` accepts during a pull.
std::vector<RemoteCalendar> ZohoConnector::listCalendars() {
    return {
        RemoteCalendar{std::string(eventsModule), std::string(eventsModule), std::nullopt, false, true},
        RemoteCalendar{std::string(callsModule), std::string(callsModule), std::nullopt, false, false},
    };
}

void ZohoConnector::signOut() {
    oauth_->signOut();
}

// ---- Requests -----------------------------------------------------------------------------

std::string ZohoConnector::apiOrigin() const {
    // The domain saved with the sign-in comes first, and the configured one stands in when none is
    // saved. Every request passes through this check, because `send` builds its URL from `api()`,
    // so a saved domain outside the list is refused before anything is sent to it.
    const auto saved = oauth_->saved("api_domain");
    const auto origin = CRM::apiOrigin(saved.value_or(options_.apiDomain));
    // Both sides are reduced by the same function, so the comparison is between origins and not
    // raw texts. The leading `origin &&` matters: a listed host that yields no origin would
    // otherwise compare equal to an address that yields none.
    const bool listed =
        origin && std::any_of(options_.apiHosts.begin(), options_.apiHosts.end(),
                              [&](const std::string& host) { return CRM::apiOrigin(host) == origin; });
    if (!listed) {
        throw SyncError::unauthorized("Zoho named an API address that isn't one of Zoho's. Sign in again.");
    }
    return *origin;
}

std::string ZohoConnector::api() const {
    return apiOrigin() + "/crm/v2/";
}

// Carries every pull request: it adds the optional date header and body, sends through the
// session, and returns the status with the parsed answer. Callers need the status because an empty
// object alone doesn't tell "nothing matches" from a real answer.
ZohoConnector::Answer ZohoConnector::send(const std::string& method, const std::string& path,
                                          const std::optional<Json>& body,
                                          const std::optional<std::string>& since) const {
    HttpRequest request;
    request.method = method;
    request.url = api() + path;
    request.timeout = requestTimeout;
    if (since) {
        request.headers.emplace_back("If-Modified-Since", *since);
    }
    if (body) {
        // Text that is not UTF-8 is sent with replacement characters rather than not at all.
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
        request.headers.emplace_back("Content-Type", "application/json");
    }
    const HttpResponse response = oauth_->send(request);
    // These two statuses come without a body to parse, so they return an empty object before the
    // JSON reader could reject the empty text.
    if (response.status == 304 || response.status == 204) {
        return Answer{response.status, Json::object()};
    }
    // The status is checked before the body is read, so a refused request is reported as such and
    // not as an unreadable answer.
    CRM::check(response, "Zoho", oauth_->redactor());
    return Answer{response.status, serviceAnswer::read(response.body, "Zoho")};
}

// ---- Pull ---------------------------------------------------------------------------------

PullResult ZohoConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& included) {
    // The clock is read before the first request and the next watermark lies a lead earlier still.
    // If a pull runs from 12:00 to 12:03, a record changed at 12:02, after its page was read, is
    // still newer than the watermark and comes with the next pull.
    const Instant started = now();
    const std::string nextWatermark = utcText(started - watermarkLead);
    PullResult result;
    // Starting from the old state keeps the watermarks of modules that are not included this time.
    result.newState = state;
    for (const auto& calendar : included) {
        if (!isModule(calendar.remoteId)) {
            continue;
        }
        const std::string& module = calendar.remoteId;
        const auto since = watermark(state, module);
        pullRecords(module, since, started, result.changes);
        // Without a watermark the module is read whole and there is no earlier point to ask
        // deletions from, so they are fetched only on later pulls.
        if (since) {
            pullDeletions(module, *since, started, result.changes);
        }
        // Set only after both reads have returned. If either throws, no result leaves this
        // function and the caller's state is unchanged, so the same span is read again.
        result.newState["since." + module] = nextWatermark;
    }
    return result;
}

void ZohoConnector::pullRecords(const std::string& module, const std::optional<std::string>& since,
                                Instant now, std::vector<RemoteEvent>& changes) const {
    PagingGuard guard("Zoho", options_.maxPages);
    for (int page = 1;; ++page) {
        guard.nextPage(page == 1 ? std::string() : std::to_string(page));
        // The date header goes with each page, not just the first, so that all pages are cut from
        // the same filtered list.
        const Answer answer = send("GET", module + "?" + pageQuery(page), std::nullopt, since);
        if (answer.status == 204 || answer.status == 304) {
            return;
        }
        for (const auto& record : dataList(answer.object)) {
            // A record that can't be mapped is skipped and the rest of the page still counts.
            if (auto mapped = event(record, module, zone_, now)) {
                // Copied out first, so the time is not read from an event that has been moved
                // away.
                const auto modified = mapped->modifiedHH;
                changes.emplace_back(std::move(*mapped), std::nullopt, modified, false);
            }
        }
        // `changes` is shared by the whole pull, so this count includes records and deletions of
        // modules read earlier, not just this one's.
        guard.holding(changes.size(), environment_.recordsPerPull);
        if (!moreRecords(answer.object)) {
            return;
        }
    }
}

void ZohoConnector::pullDeletions(const std::string& module, const std::string& since, Instant now,
                                  std::vector<RemoteEvent>& changes) const {
    PagingGuard guard("Zoho", options_.maxPages);
    for (int page = 1;; ++page) {
        guard.nextPage(page == 1 ? std::string() : std::to_string(page));
        const Answer answer =
            send("GET", module + "/deleted?type=all&" + pageQuery(page), std::nullopt, since);
        // 204 and 304 mean nothing was deleted; only a 200 carries records.
        if (answer.status != 200) {
            return;
        }
        for (const auto& record : dataList(answer.object)) {
            std::string id = CRM::text(record, "id");
            // Without an id the deletion could not be tied to a stored event.
            if (id.empty()) {
                continue;
            }
            // A deleted record brings no times of its own, so the pull's start fills both start
            // and end. What identifies the event is its external id, together with the `true`
            // passed below, where `pullRecords` passes `false`.
            CalendarEvent gone("", now, now, false);
            gone.createDate = now;
            gone.modifiedPC = now;
            gone.externalId = std::move(id);
            // An unreadable "deleted_time" leaves the change without a time, but the deletion is
            // still reported.
            changes.emplace_back(std::move(gone), std::nullopt,
                                 parseInternetDateTime(CRM::text(record, "deleted_time")), true);
        }
        if (!moreRecords(answer.object)) {
            return;
        }
    }
}

} // namespace harbinet
