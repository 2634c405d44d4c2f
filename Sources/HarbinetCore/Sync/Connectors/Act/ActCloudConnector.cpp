// Act! sign-in, requests, the pull window and the write-back.
#include "Sync/Connectors/Act/ActCloudConnector.h"

#include "Sync/Connectors/Act/ActMapping.h"
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/ServiceAnswer.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/TransportError.h"
#include "Util/CryptoApi.h"
#include "Util/InternetDateTime.h"
#include "Util/OutsideJson.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <set>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* serviceName = "Act!";
constexpr const char* activitiesPath = "/api/Activities";

std::string base64(const std::string& bytes) {
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = cryptoApi().encodeBase64(reinterpret_cast<unsigned char*>(encoded.data()),
                                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()));
    encoded.resize(static_cast<std::size_t>(std::max(length, 0)));
    return encoded;
}

// The token in a sign-in answer: Act! sends it as a JSON string, quoted, often with a line end;
// a bare token reads too. Anything that is not a bearer token by RFC 6750 section 2.1
// (b64token: letters, digits, "-._~+/", then "=" padding) gives the empty text: stored, an
// error page or a JSON object would go out as the Authorization header of every request.
std::string tokenText(const std::string& body) {
    static constexpr std::string_view blanks = " \t\n\r";
    const std::size_t first = body.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    std::string text = body.substr(first, body.find_last_not_of(blanks) - first + 1);
    if (text.front() == '"') {
        const auto quoted = outsideJson::parse(text);
        if (!quoted || !quoted->is_string()) {
            return {};
        }
        text = quoted->get<std::string>();
    }
    const std::size_t padding = text.find_last_not_of('=') + 1;
    const bool isToken =
        padding > 0 &&
        std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(padding), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) ||
                   std::string_view("-._~+/").find(c) != std::string_view::npos;
        });
    return isToken ? text : std::string();
}

// 2025-01-10T05:00:00Z
std::string utcText(Instant t) {
    return wallClockText(Calendar::utc().split(t)) + "Z";
}

} // namespace

ActCloudConnector::ActCloudConnector(const std::string& url, std::string database, std::string user,
                                     std::string password, ConnectorEnvironment environment)
    : ActCloudConnector(url, std::move(database), std::move(user), std::move(password),
                        std::move(environment), Options{}) {}

ActCloudConnector::ActCloudConnector(const std::string& url, std::string database, std::string user,
                                     std::string password, ConnectorEnvironment environment, Options options)
    : base_(actMapping::normalizedBase(url)), database_(std::move(database)), user_(std::move(user)),
      password_(std::move(password)), environment_(std::move(environment)), options_(options) {}

std::optional<std::string> ActCloudConnector::bearer() const {
    std::lock_guard lock(mutex_);
    return bearer_;
}

void ActCloudConnector::setBearer(std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    bearer_ = std::move(token);
}

std::string ActCloudConnector::address(const std::string& path) const {
    // The password and the token travel with every request: never to an address that anyone
    // on the way could read.
    if (!actMapping::isSecureBase(base_)) {
        throw SyncError::notConfigured("The Act! address must begin with https://.");
    }
    return base_ + path;
}

// ---- Sign-in and requests ------------------------------------------------------------------

void ActCloudConnector::login() {
    HttpRequest request;
    request.method = "GET";
    request.url = address("/authorize");
    request.timeout = 60s;
    request.headers = {{"Authorization", "Basic " + base64(user_ + ":" + password_)},
                       {"Act-Database-Name", database_}};

    const HttpResponse response = environment_.transport(request);
    if (response.status == 401 || response.status == 403) {
        throw SyncError::unauthorized("Act! didn't accept that user name, password or database.");
    }
    CRM::check(response, serviceName, Redactor().secretsOf(request).secret(password_));
    std::string token = tokenText(response.body);
    if (token.empty()) {
        // An answer that holds nothing refused the sign-in; anything else that is no token (a
        // page, a JSON object, a nesting too deep to read) is an answer that could not be read,
        // which new credentials would not mend.
        const bool blank = response.body.find_first_not_of(" \t\n\r\"") == std::string::npos;
        if (!blank) {
            throw serviceAnswer::unreadable(serviceName);
        }
        throw SyncError::unauthorized("Act! sign-in failed.");
    }
    setBearer(std::move(token));
}

std::optional<nlohmann::json> ActCloudConnector::send(const std::string& method, const std::string& path,
                                                      const std::optional<nlohmann::json>& body, bool retry,
                                                      bool* missing) {
    if (!bearer()) {
        login();
    }
    HttpRequest request;
    request.method = method;
    request.url = address(path);
    request.timeout = 180s;
    // Read again: a sign-out in between leaves an empty token, which Act! refuses.
    request.headers = {{"Authorization", "Bearer " + bearer().value_or("")},
                       {"Act-Database-Name", database_}};
    if (body) {
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
        request.headers.emplace_back("Content-Type", "application/json");
    }

    const HttpResponse response = environment_.transport(request);
    if (response.status == 401 && retry) {
        setBearer(std::nullopt);
        return send(method, path, body, false, missing);
    }
    if (method == "DELETE" && response.status == 404) {
        return std::nullopt;
    }
    if (missing && response.status == 404) {
        *missing = true;
        return std::nullopt;
    }
    CRM::check(response, serviceName, Redactor().secretsOf(request).secret(password_));
    if (response.body.empty()) {
        return std::nullopt;
    }
    std::optional<Json> answer = outsideJson::parse(response.body);
    if (!answer) {
        throw serviceAnswer::unreadable(serviceName);
    }
    return answer;
}

void ActCloudConnector::signOut() {
    setBearer(std::nullopt);
}

// ---- Calendar and pull ---------------------------------------------------------------------

std::vector<RemoteCalendar> ActCloudConnector::listCalendars() {
    return {RemoteCalendar{actMapping::calendarId, "Activities", std::nullopt, false, true}};
}

PullResult ActCloudConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& /*included*/) {
    const Calendar user = environment_.userZone();
    const Instant now = environment_.now();
    const Instant today = user.startOfDay(now);
    const std::string filter = "(StartTime ge " + utcText(user.addMonths(today, -2)) + " and StartTime le " +
                               utcText(user.addMonths(today, 14)) + ")";

    PullResult result;
    result.newState = state;
    result.isComplete = true;
    PagingGuard guard(serviceName, options_.maxPages);
    std::set<std::string> seen;
    std::size_t skip = 0;
    while (true) {
        guard.nextPage(skip == 0 ? std::string() : std::to_string(skip));
        const auto page = send("GET",
                               std::string(activitiesPath) + "?$top=" + std::to_string(pageSize) + "&$skip=" +
                                   std::to_string(skip) + "&$filter=" + urlEncoding::queryComponent(filter),
                               std::nullopt, true);
        // Read as empty, a page Act! did not mean would make the engine drop every activity.
        if (!page || !page->is_array()) {
            throw SyncError::server("Act! didn't answer with a list of activities.");
        }
        for (const auto& row : *page) {
            if (!row.is_object()) {
                throw SyncError::server("Act! didn't answer with a list of activities.");
            }
            if (auto event = actMapping::event(row, user, now)) {
                // The pull is the whole set: a page served twice would hide the page it stands for.
                if (!seen.insert(event->externalId.value_or("")).second) {
                    throw SyncError::server("Act! sent the same activities twice.");
                }
                const auto modified = event->modifiedHH;
                result.changes.emplace_back(std::move(*event), std::nullopt, modified, false);
            }
        }
        guard.holding(result.changes.size(), environment_.recordsPerPull);
        // Rows that did not map count too: the skip counts what Act! sent.
        if (page->size() < static_cast<std::size_t>(pageSize)) {
            return result;
        }
        skip += page->size();
    }
}

// ---- Push ----------------------------------------------------------------------------------

std::vector<PushResult> ActCloudConnector::push(const std::vector<CalendarEvent>& events,
                                                const Lookup& /*lookup*/, const Lookup& base) {
    const Calendar user = environment_.userZone();
    std::vector<PushResult> results;
    results.reserve(events.size());
    for (const auto& event : events) {
        try {
            results.push_back(pushOne(event, user, base));
        } catch (const TransportError& error) {
            // Its text names no service; the user sees it as the source's last error.
            results.push_back(PushResult{event.id(), std::nullopt, std::nullopt, false,
                                         std::string(serviceName) + ": " + error.what()});
        } catch (const std::exception& error) {
            // A refusal or a failed connection costs this event only: it stays dirty and is sent
            // again at the next sync.
            results.push_back(PushResult{event.id(), std::nullopt, std::nullopt, false, error.what()});
        }
    }
    return results;
}

PushResult ActCloudConnector::pushOne(const CalendarEvent& event, const Calendar& user, const Lookup& base) {
    const bool exists = event.externalId && !event.externalId->empty();
    if (event.deleted) {
        if (exists) {
            send("DELETE", std::string(activitiesPath) + "/" + urlEncoding::pathSegment(*event.externalId),
                 std::nullopt, true);
        }
        return PushResult{event.id(), std::nullopt, std::nullopt, true, std::nullopt};
    }
    const Json activity = actMapping::record(event, user);
    std::optional<std::string> id = exists ? event.externalId : createdBefore(event);
    if (id) {
        // Act! keeps activities whole: the activity is read as Act! holds it and written back
        // with only what changed here since both sides agreed put in, so what the user did not
        // touch (HTML details, say) stays as it is.
        const std::string path = std::string(activitiesPath) + "/" + urlEncoding::pathSegment(*id);
        bool missing = false;
        const auto current = send("GET", path, std::nullopt, true, &missing);
        if (missing) {
            // Deleted in Act!: the engine keeps the user's version among the deleted events.
            return PushResult{event.id(), std::nullopt, std::nullopt, true, std::nullopt};
        }
        if (!current || !current->is_object()) {
            return PushResult{event.id(), std::nullopt, std::nullopt, false,
                              "Act! didn't save \u201C" + event.subject +
                                  "\u201D (its current version could not be read)."};
        }
        const auto agreed = exists && base ? base(event.id()) : std::nullopt;
        const Json changed = actMapping::changedOnto(*current, activity,
                                                     eventFields::toSend(event, agreed ? &*agreed : nullptr));
        // The write names only the members that now differ from what was read (Act!'s PATCH
        // keeps the others), so a change made in Act! between the read and the write stays.
        Json write = Json::object();
        for (const auto& [key, value] : changed.items()) {
            if (!current->contains(key) || current->at(key) != value) {
                write[key] = value;
            }
        }
        if (write.empty()) {
            return PushResult{event.id(), id, std::nullopt, false, std::nullopt};
        }
        // The answer to a change is not read: a 204, an empty body or any JSON object saved it.
        // A body of another JSON kind may not come from Act! at all (a body that is not JSON
        // fails the run in send).
        const auto answer = send("PATCH", path, write, true, &missing);
        if (missing) {
            return PushResult{event.id(), std::nullopt, std::nullopt, true,
                              std::nullopt}; // deleted meanwhile
        }
        if (answer && !answer->is_object()) {
            return PushResult{event.id(), std::nullopt, std::nullopt, false,
                              "Act! didn't save \u201C" + event.subject +
                                  "\u201D (the answer didn't confirm it)."};
        }
        return PushResult{event.id(), id, std::nullopt, false, std::nullopt};
    }
    Json created = activity;
    created["externalID"] = actMapping::createMarker(event);
    const auto answer = send("POST", activitiesPath, created, true);
    if (answer && !answer->is_object()) {
        throw serviceAnswer::unreadable(serviceName);
    }
    const std::string newId = answer ? CRM::text(*answer, "id") : std::string();
    return PushResult{event.id(), newId.empty() ? std::nullopt : std::optional<std::string>(newId),
                      std::nullopt, false, std::nullopt};
}

std::optional<std::string> ActCloudConnector::createdBefore(const CalendarEvent& event) {
    const std::string marker = actMapping::createMarker(event); // base32hex: nothing to escape in a literal
    const auto page = send("GET",
                           std::string(activitiesPath) + "?$top=1&$filter=" +
                               urlEncoding::queryComponent("ExternalID eq '" + marker + "'"),
                           std::nullopt, true);
    if (!page || !page->is_array()) {
        return std::nullopt;
    }
    for (const auto& row : *page) {
        // Only a row that carries the marker: a server that ignored the filter answers others.
        if (row.is_object() && CRM::text(row, "externalID") == marker) {
            if (std::string id = CRM::text(row, "id"); !id.empty()) {
                return id;
            }
        }
    }
    return std::nullopt;
}

} // namespace harbinet
