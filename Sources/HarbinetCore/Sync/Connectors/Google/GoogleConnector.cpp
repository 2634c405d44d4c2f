// Requests, the calendar list and the pull with sync tokens. The push is in
// GoogleConnectorPush.cpp, the mapping and the body in their own files.
//
// A calendar with a stored sync token is asked for what changed since, deletions included;
// one without (first load, a calendar that was excluded or refused) is loaded in full from
// three calendar months back, where the service sends no deletions. A token the service no
// longer accepts (410) resets the calendar once per pull: what was collected for it is
// dropped, the engine clears its clean rows, and it is loaded again in full.
#include "Sync/Connectors/Google/GoogleConnector.h"

#include "Sync/Connectors/Google/GoogleJson.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Util/ColorHex.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using googleJson::idAt;
using googleJson::textAt;

constexpr const char* pagingService = "Google Calendar";

std::string queryText(const GoogleConnector::Query& query) {
    std::vector<urlEncoding::QueryItem> items;
    for (const auto& [name, value] : query) { // a std::map: ascending by name
        items.push_back({name, value});
    }
    return urlEncoding::queryText(items);
}

std::string statusText(const HttpResponse& response) {
    return std::to_string(response.status);
}

RemoteCalendar remoteCalendar(const Json& item, const std::string& id) {
    const auto* role = textAt(item, "accessRole");
    const std::string accessRole = role != nullptr ? *role : "reader";
    RemoteCalendar calendar;
    calendar.remoteId = id;
    if (const auto* name = textAt(item, "summaryOverride")) {
        calendar.name = *name;
    } else if (const auto* summary = textAt(item, "summary")) {
        calendar.name = *summary;
    } else {
        calendar.name = id;
    }
    if (const auto* color = textAt(item, "backgroundColor")) {
        calendar.colorInt = colorHex::argb(*color);
    }
    calendar.readOnly = accessRole != "owner" && accessRole != "writer";
    const auto primary = item.find("primary");
    calendar.isDefault = primary != item.end() && primary->is_boolean() && primary->get<bool>();
    return calendar;
}

} // namespace

GoogleConnector::GoogleConnector(std::shared_ptr<OAuthSession> oauth, bool canWrite,
                                 ConnectorEnvironment environment)
    : GoogleConnector(std::move(oauth), canWrite, std::move(environment), Options{}) {}

GoogleConnector::GoogleConnector(std::shared_ptr<OAuthSession> oauth, bool canWrite,
                                 ConnectorEnvironment environment, Options options)
    : oauth_(std::move(oauth)), canWrite_(canWrite), api_(std::move(options.api)),
      environment_(std::move(environment)) {}

Calendar GoogleConnector::userCalendar() const {
    return environment_.userZone();
}

Instant GoogleConnector::now() const {
    return environment_.now();
}

// ---- Requests ------------------------------------------------------------------------------

HttpRequest GoogleConnector::request(const std::string& method, const std::string& path,
                                     const Query& query) const {
    HttpRequest request;
    request.method = method;
    request.url = api_ + path;
    if (!query.empty()) {
        request.url += "?" + queryText(query);
    }
    request.timeout = requestTimeout;
    return request;
}

HttpResponse GoogleConnector::get(const std::string& path, const Query& query) const {
    return oauth_->send(request("GET", path, query));
}

// ---- Calendar list -------------------------------------------------------------------------

std::vector<RemoteCalendar> GoogleConnector::listCalendars() {
    const Query baseQuery{{"minAccessRole", "reader"}, {"maxResults", "250"}};
    std::vector<RemoteCalendar> calendars;
    std::optional<std::string> pageToken;
    PagingGuard guard(pagingService);
    for (;;) {
        guard.nextPage(pageToken.value_or(""));
        Query query = baseQuery;
        if (pageToken) {
            query["pageToken"] = *pageToken;
        }
        const auto response = get("users/me/calendarList", query);
        if (response.status != 200) {
            throw SyncError::server("Google calendar list failed (" + statusText(response) + ").");
        }
        const Json answer = googleJson::page(response.body);
        // The list always holds the primary calendar: without "items" it is unknown, not empty,
        // and read as empty it would take every calendar's events away.
        for (const auto& item : googleJson::requiredItemsOf(answer)) {
            const auto* id = item.is_object() ? textAt(item, "id") : nullptr;
            if (id == nullptr) {
                continue;
            }
            const auto primary = item.find("primary");
            if (primary != item.end() && primary->is_boolean() && primary->get<bool>() &&
                !oauth_->account()) {
                // The primary calendar's id is the account's address; a stored name is never replaced.
                oauth_->setAccount(*id);
            }
            calendars.push_back(remoteCalendar(item, *id));
        }
        pageToken = idAt(answer, "nextPageToken");
        if (!pageToken) {
            return calendars;
        }
    }
}

// ---- Pull ----------------------------------------------------------------------------------

PullResult GoogleConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& included) {
    // The new state is built from the calendars pulled now: a token of a calendar that is no
    // longer included, or that is refused, is dropped with it.
    PullResult result;
    for (const auto& calendar : included) {
        pullCalendar(calendar, state, result);
    }
    return result;
}

void GoogleConnector::pullCalendar(const SourceCalendar& calendar, const SyncState& state,
                                   PullResult& result) const {
    const std::string key = "token." + calendar.remoteId;
    std::optional<std::string> token;
    if (const auto it = state.find(key); it != state.end() && !it->second.empty()) {
        token = it->second;
    }
    const std::string path = "calendars/" + urlEncoding::pathSegment(calendar.remoteId) + "/events";
    const Calendar user = userCalendar();
    bool reset = false;
    std::optional<std::string> pageToken;
    // The window of a full load is fixed by its first request: the service binds a page token
    // to the query it was issued for, so every page repeats that query with only the token
    // added. A reload after a 410 is a new load with a window of its own.
    std::optional<std::string> timeMin;
    PagingGuard guard(pagingService);
    for (;;) {
        guard.nextPage(pageToken.value_or(""));
        Query query{{"singleEvents", "false"}, {"maxResults", "2500"}};
        if (token) {
            query["showDeleted"] = "true";
            query["syncToken"] = *token;
        } else {
            if (!timeMin) {
                timeMin = dateTimeText(user.addMonths(now(), -3));
            }
            query["timeMin"] = *timeMin;
        }
        if (pageToken) {
            query["pageToken"] = *pageToken;
        }
        const auto response = get(path, query);
        if (response.status == 410 && !reset) {
            result.resetCalendars.push_back(calendar.remoteId);
            std::erase_if(result.changes, [&](const RemoteEvent& change) {
                return change.event.calendarRemoteId == calendar.remoteId;
            });
            token.reset();
            pageToken.reset();
            timeMin.reset();
            reset = true;
            continue;
        }
        // A rate limit is a 403 too: it fails the pull below, keeping the calendar's token.
        if ((response.status == 403 && !oauth_->asksToSlowDown(response)) || response.status == 404) {
            return; // gone or no longer shared: skipped, and loaded in full once it answers again
        }
        if (response.status != 200) {
            throw SyncError::server("Google events failed (" + statusText(response) + ").");
        }
        const Json answer = googleJson::page(response.body);
        const Instant pageTime = now();
        // "timeZone" of the list is the calendar's: a timed event that names no zone of its own
        // is in that one, not in the user's, and keeps it when it is written back.
        const auto* calendarZone = textAt(answer, "timeZone");
        const Calendar zone = calendarZone != nullptr ? Calendar::namedOr(*calendarZone, user) : user;
        for (const auto& item : googleJson::itemsOf(answer)) {
            if (auto change = remoteEvent(item, calendar.remoteId, pageTime, zone)) {
                result.changes.push_back(std::move(*change));
            }
        }
        guard.holding(result.changes.size(), environment_.recordsPerPull);
        pageToken = idAt(answer, "nextPageToken");
        if (pageToken) {
            continue;
        }
        if (const auto next = idAt(answer, "nextSyncToken")) {
            result.newState[key] = *next;
        }
        return;
    }
}

void GoogleConnector::signOut() {
    oauth_->signOut();
}

} // namespace harbinet
