// The Graph connector's requests and its calendar list.
#include "Sync/Connectors/Microsoft/GraphConnector.h"

#include "Sync/Connectors/Microsoft/GraphAddress.h"
#include "Sync/Connectors/Microsoft/GraphAnswer.h"
#include "Sync/Connectors/Microsoft/GraphMapping.h"
#include "Sync/Connectors/Microsoft/OAuthGraphSession.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/ServiceAnswer.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/TransportError.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;

// Times in UTC and bodies as plain text, on every request.
constexpr const char* defaultPrefer = "outlook.timezone=\"UTC\", outlook.body-content-type=\"text\"";

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Replaces every field named `name` by one with `value`, or appends it.
void setHeader(HttpHeaders& headers, const std::string& name, const std::string& value) {
    std::erase_if(headers, [&](const auto& field) { return sameName(field.first, name); });
    headers.emplace_back(name, value);
}

} // namespace

GraphConnector::GraphConnector(std::shared_ptr<OAuthSession> oauth, bool canWrite,
                               ConnectorEnvironment environment, Options options)
    : GraphConnector(std::make_shared<OAuthGraphSession>(std::move(oauth)), canWrite, std::move(environment),
                     std::move(options)) {}

GraphConnector::GraphConnector(std::shared_ptr<GraphSession> session, bool canWrite,
                               ConnectorEnvironment environment, Options options)
    : session_(std::move(session)), canWrite_(canWrite), environment_(std::move(environment)),
      zone_(environment_.userZone()), options_(std::move(options)) {}

std::string GraphConnector::address(std::string_view path) const {
    return options_.graphRoot + std::string(path);
}

void GraphConnector::checkLink(const std::string& link) const {
    if (!graphAddress::sameOrigin(link, options_.graphRoot)) {
        throw SyncError::server("Microsoft sent a link to another server.");
    }
}

HttpResponse GraphConnector::request(const std::string& url, const std::string& method,
                                     const std::optional<Json>& body, const HttpHeaders& headers) const {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeout = std::chrono::seconds{60};
    setHeader(request.headers, "Prefer", defaultPrefer);
    for (const auto& [name, value] : headers) {
        setHeader(request.headers, name, value);
    }
    if (body) {
        // Text that is not valid UTF-8 goes out with replacement characters rather than
        // failing the request or going without its body.
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
        setHeader(request.headers, "Content-Type", "application/json");
    }
    return session_->send(request);
}

void GraphConnector::storeAccountIfMissing() const {
    if (session_->account()) {
        return;
    }
    HttpResponse response;
    try {
        response = request(address("/me?$select=userPrincipalName,mail"), "GET");
    } catch (const SyncError&) {
        return; // the calendar list that follows reports what matters
    } catch (const TransportError&) {
        return;
    }
    if (response.status != 200) {
        return;
    }
    const Json me = graphAnswer::page(response.body);
    if (const std::string* mail = graphAnswer::text(me, "mail")) {
        session_->setAccount(*mail);
    } else if (const std::string* principal = graphAnswer::text(me, "userPrincipalName")) {
        session_->setAccount(*principal);
    }
}

std::vector<RemoteCalendar> GraphConnector::listCalendars() {
    storeAccountIfMissing();
    std::vector<RemoteCalendar> calendars;
    PagingGuard guard("Microsoft");
    std::string url = address("/me/calendars?$top=100");
    while (true) {
        guard.nextPage(url);
        const HttpResponse response = request(url, "GET");
        if (response.status != 200) {
            throw SyncError::server("Microsoft calendar list failed (" + std::to_string(response.status) +
                                    ").");
        }
        const Json page = graphAnswer::page(response.body);
        // A collection always carries "value": without it the list is unknown, not empty, and
        // read as empty it would take every calendar's events away.
        for (const Json& item : graphAnswer::requiredItems(page)) {
            if (auto calendar = graphMapping::calendar(item)) {
                calendars.push_back(std::move(*calendar));
            }
        }
        const std::string* next = graphAnswer::text(page, "@odata.nextLink");
        if (next == nullptr) {
            return calendars;
        }
        checkLink(*next);
        url = *next;
    }
}

} // namespace harbinet
