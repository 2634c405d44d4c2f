// The Salesforce connector's requests, calendar and pull (see SalesforceConnector.h). The
// record mapping is in SalesforceConnectorMapping.cpp, the push in SalesforceConnectorPush.cpp.
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/CRM/CRMApiOrigin.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/ServiceAnswer.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/OAuth/ParsedUrl.h"
#include "Util/InternetDateTime.h"
#include "Util/JsonField.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <date/date.h>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;

// Lets callers loop without checking: a missing member, or one that isn't an array, reads as an
// empty list. The result refers into `answer` or to the shared empty array, so `answer` must
// outlive it.
const Json& listMember(const Json& answer, const char* name) {
    static const Json none = Json::array();
    const auto it = answer.find(name);
    return it != answer.end() && it->is_array() ? *it : none;
}

} // namespace

SalesforceConnector::SalesforceConnector(std::shared_ptr<OAuthSession> oauth,
                                         ConnectorEnvironment environment)
    : SalesforceConnector(std::move(oauth), std::move(environment), Options{}) {}

// zone_ is read from the member environment_, not from the parameter, which has been moved from by
// then. This relies on environment_ being declared before zone_ in the class.
SalesforceConnector::SalesforceConnector(std::shared_ptr<OAuthSession> oauth,
                                         ConnectorEnvironment environment, Options options)
    : oauth_(std::move(oauth)), environment_(std::move(environment)), zone_(environment_.userZone()),
      options_(std::move(options)) {}

std::shared_ptr<SalesforceConnector> SalesforceConnector::make(const ClientConfiguration& clients,
                                                               std::shared_ptr<SecretStore> secrets,
                                                               const std::string& sourceId,
                                                               ConnectorEnvironment environment,
                                                               const OAuthEndpoints& endpoints) {
    auto config =
        OAuthConfig::salesforce(clients.value(ClientConfiguration::salesforceClientId),
                                clients.value(ClientConfiguration::salesforceClientSecret), endpoints);
    // Has to come before the return below, which moves `environment` away, because the session
    // takes its transport from it.
    auto session = std::make_shared<OAuthSession>(std::move(config), std::move(secrets), sourceId,
                                                  environment.transport);
    Options options;
    // Keeps instance()'s fallback on the same login address that was given to the OAuth
    // configuration.
    options.loginAddress = endpoints.salesforceLogin;
    return std::make_shared<SalesforceConnector>(std::move(session), std::move(environment),
                                                 std::move(options));
}

Instant SalesforceConnector::now() const {
    return environment_.now();
}

std::vector<RemoteCalendar> SalesforceConnector::listCalendars() {
    return {RemoteCalendar{std::string(calendarId), "Calendar", std::nullopt, false, true}};
}

void SalesforceConnector::signOut() {
    oauth_->signOut();
}

// ---- Requests -----------------------------------------------------------------------------

std::string SalesforceConnector::instance() const {
    // The fallback login address passes the same origin check as a saved one.
    const auto origin = CRM::apiOrigin(oauth_->saved("instance_url").value_or(options_.loginAddress));
    if (!origin) {
        throw SyncError::unauthorized(
            "Salesforce named an instance address that isn't secure. Sign in again.");
    }
    return *origin;
}

std::string SalesforceConnector::api() const {
    return instance() + std::string(apiPath);
}

// "query?q=x" becomes the instance plus "/services/data/v67.0/query?q=x", while
// "/services/data/v67.0/query/abc" is appended to the instance as it stands, so the API path isn't
// doubled. An empty path gives the API base.
std::string SalesforceConnector::address(const std::string& path) const {
    if (path.empty() || path.front() != '/') {
        return api() + path;
    }
    checkNextRecordsLink(path);
    // Read once and kept, so the comparison below uses the very origin the address was built from,
    // even if the session's saved address changes in between.
    const std::string origin = instance();
    std::string url = origin + path;
    // However the path is spelled, the token must reach this instance and no other host.
    const auto parsed = ParsedUrl::parse(url);
    if (!parsed || parsed->origin() != origin) {
        throw SyncError::server("Salesforce sent a link outside its instance.");
    }
    return url;
}

Json SalesforceConnector::send(const std::string& method, const std::string& path,
                               const std::optional<Json>& body) const {
    const HttpResponse response = exchange(method, path, body);
    if (response.status == 204 || (response.status == 404 && method == "DELETE")) {
        return Json::object(); // nothing to read, or the record is gone already
    }
    // The status is judged before the body is read; otherwise an error answer would pass for an
    // answer that merely lacks the expected members.
    CRM::check(response, "Salesforce", oauth_->redactor());
    return serviceAnswer::read(response.body, "Salesforce");
}

HttpResponse SalesforceConnector::exchange(const std::string& method, const std::string& path,
                                           const std::optional<Json>& body) const {
    HttpRequest request;
    request.method = method;
    // A refused path throws here, before anything is sent.
    request.url = address(path);
    request.timeout = requestTimeout;
    if (body) {
        // Text that is not UTF-8 is sent with replacement characters rather than not at all.
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
        request.headers.emplace_back("Content-Type", "application/json");
    }
    return oauth_->send(request);
}

// ---- Pull ---------------------------------------------------------------------------------

std::string SalesforceConnector::soqlDate(Instant t) {
    // Rounding down to seconds makes %T print no fraction: 15:00:00.900 becomes "15:00:00Z". A
    // saved point is therefore never later than the instant it stands for.
    return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
}

// Returns plain SOQL; the caller percent-encodes it for the address.
std::string SalesforceConnector::query(const std::optional<Instant>& since, Instant now,
                                       const Calendar& zone) {
    std::string filter;
    if (since) {
        filter = "SystemModstamp > " + soqlDate(*since);
    } else {
        // The window starts at a local midnight. For 2025-03-04T15:00:00Z and a user in Berlin,
        // the day began at 2025-03-03T23:00:00Z, so `from` is 2025-01-03T23:00:00Z and the
        // ActivityDate bound is 2025-01-04.
        const Instant from = zone.addMonths(zone.startOfDay(now), -firstPullMonths);
        // The parentheses keep the IsRecurrence condition, joined on with AND below, applied to
        // both alternatives.
        filter = "(StartDateTime >= " + soqlDate(from) +
                 " OR ActivityDate >= " + dayText(DayKey::from(from, zone)) + ")";
    }
    return "SELECT " + std::string(fields) + " FROM Event WHERE IsRecurrence = false AND " + filter;
}

void SalesforceConnector::checkNextRecordsLink(const std::string& link) {
    // A path on the instance, the form Salesforce uses; a full address or a "//host" one would
    // carry the bearer token to whatever host it names.
    if (link.empty() || link.front() != '/' || link.starts_with("//")) {
        throw SyncError::server("Salesforce sent a link outside its instance.");
    }
}

PullResult SalesforceConnector::pull(const SyncState& state,
                                     const std::vector<SourceCalendar>& /*included*/) {
    // Taken before the first request, because the new state is counted from it: a record changed
    // while pages are still being read falls after the saved point and is read by the next pull.
    const Instant started = now();
    std::optional<Instant> since;
    if (const auto saved = state.find("since"); saved != state.end()) {
        // A saved text that can't be parsed leaves `since` empty, which leads to a complete
        // listing instead of an error.
        since = parseInternetDateTime(saved->second);
    }
    std::optional<Instant> listed = since;
    if (const auto saved = state.find("listed"); saved != state.end()) {
        listed = parseInternetDateTime(saved->second);
    }
    // A point ahead of the clock (the clock was set back) makes a listing due as well.
    const bool complete = !since || !listed || started - *listed >= fullListingEvery || *listed > started;
    // Clearing `since` has two effects: the query falls back to the two-month window, and the
    // deletions call is skipped. Setting `listed` starts the 24 hours anew, so a listing begun at
    // 09:00 is due again from 09:00 the next day.
    if (complete) {
        since.reset();
        listed = started;
    }

    PullResult result;
    PagingGuard guard("Salesforce");
    guard.nextPage({});
    Json answer =
        send("GET", "query?q=" + urlEncoding::queryComponent(query(since, started, zone_)), std::nullopt);
    while (true) {
        // Every query answer carries its records and whether they are the last ones ("done").
        // Read as an empty or last page, anything else would move the saved point past changes
        // never read.
        const auto records = answer.find("records");
        const auto done = answer.find("done");
        if (records == answer.end() || !records->is_array() || done == answer.end() || !done->is_boolean()) {
            throw SyncError::server("Salesforce didn't answer with a list of events.");
        }
        // Comes before the "done" test, since the last page carries records too.
        appendRecords(answer, started, result.changes);
        // Counts the changes gathered over all pages so far, not those of this page; records the
        // mapping turned down are not included.
        guard.holding(result.changes.size(), environment_.recordsPerPull);
        if (done->get<bool>()) {
            break;
        }
        const auto next = jsonField<std::string>(answer, "nextRecordsUrl");
        if (!next) {
            throw SyncError::server("Salesforce said more events follow but sent no link to them.");
        }
        // Checked here as well as in address(), which would take a link without a leading "/" for
        // a path relative to the API base and append it there.
        checkNextRecordsLink(*next);
        guard.nextPage(*next);
        answer = send("GET", *next, std::nullopt);
    }
    // Only a pull of changes needs this; a complete listing shows a deletion by the record's
    // absence. The clock is read again so that the range also covers deletions made while the
    // pages were read.
    if (since) {
        appendDeletions(*since, now(), result.changes);
    }
    result.isComplete = complete;
    // Reached only when every request succeeded, so a pull that throws hands out no new point and
    // the next one starts from the old state. A pull begun at 15:00:30 saves 14:59:30 as "since";
    // "listed" is carried over unchanged unless this was a complete listing.
    result.newState = {{"since", soqlDate(started - sinceLead)}, {"listed", soqlDate(*listed)}};
    return result;
}

void SalesforceConnector::appendRecords(const Json& answer, Instant now,
                                        std::vector<RemoteEvent>& changes) const {
    for (const auto& record : listMember(answer, "records")) {
        if (auto mapped = event(record, zone_, now)) {
            // Copied out first, because the next statement moves the event it is read from.
            const auto modified = mapped->modifiedHH;
            changes.emplace_back(std::move(*mapped), std::nullopt, modified, false);
        }
    }
}

void SalesforceConnector::appendDeletions(Instant since, Instant now,
                                          std::vector<RemoteEvent>& changes) const {
    // A saved point ahead of the clock (the clock was set back) would make a range Salesforce
    // refuses at every pull; an empty range asks for nothing instead.
    const Instant to = now;
    // With `now` on March 31, a `since` of March 30 is kept, one of February 1 is raised to March
    // 2, and one in April is lowered to `now`, which leaves the range empty.
    const Instant from = std::min(std::max(since, now - deletionWindow), to);
    const Json answer =
        send("GET", "sobjects/Event/deleted/?start=" + soqlDate(from) + "&end=" + soqlDate(to), std::nullopt);
    for (const auto& entry : listMember(answer, "deletedRecords")) {
        if (!entry.is_object()) {
            continue;
        }
        // A deletion without an id can't be matched to an event, so the entry is skipped and the
        // others still count.
        auto id = jsonField<std::string>(entry, "id");
        if (!id || id->empty()) {
            continue;
        }
        CalendarEvent gone("", now, now, false);
        gone.createDate = now;
        gone.modifiedPC = now;
        gone.externalId = std::move(id);
        const auto deletedDate = jsonField<std::string>(entry, "deletedDate");
        // A missing or unreadable deletion time is passed on as none; the deletion is reported all
        // the same.
        changes.emplace_back(std::move(gone), std::nullopt, deletedDate ? date(*deletedDate) : std::nullopt,
                             true);
    }
}

} // namespace harbinet
