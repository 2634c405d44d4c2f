// Zoho CRM's REST API as the fault table needs it: the Events module (and an empty Calls
// module) read two records a page with "If-Modified-Since", the deleted records since then,
// and the per-record answers of a create, an update and a delete, each request served through
// the table's gate. Its clock moves two minutes
// with every change, and the connector reads the same clock, so a pull's watermark always
// lies between the changes before it and those after.
#include "ServiceDoubles.h"
#include "Support/ZohoCrmMockService.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

std::string stampText(Instant t) {
    return ZohoCrmMockService::zohoTime(t);
}

Role zohoRoleOf(const RecordedRequest& r) {
    if (r.method != "GET") {
        return Role::push;
    }
    const auto page = urlEncoding::firstValue(urlEncoding::parseQuery(r.query), "page");
    return page && *page != "1" ? Role::nextPage : Role::firstPage;
}

class ZohoDouble final : public ServiceDouble {
public:
    explicit ZohoDouble(const DoubleSetup& setup)
        : setup_(setup), service_({bearerAccepted, createdId, [this] {
                                       ++ticks_;
                                       return now();
                                   }}) {
        serveTokens(setup.gate);
        setup.gate.route("*", ZohoCrmMockService::modulesPattern, zohoRoleOf,
                         [this](const RecordedRequest& r) { return service_.modules(r); });
    }

    std::string service() const override { return "Zoho"; }
    // Zoho CRM's error answer: {"code", "details", "message", "status": "error"}.
    ScriptedReply refusal(int status, const std::string& message) const override {
        return ScriptedReply::json(nlohmann::json{{"code", "INVALID_DATA"},
                                                  {"details", nlohmann::json::object()},
                                                  {"message", message},
                                                  {"status", "error"}}
                                       .dump(),
                                   status);
    }
    std::vector<std::string> secrets() const override { return sessionSecrets("secret"); }
    SourceKind kind() const override { return SourceKind::zoho; }
    bool retriesWithWaits() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        setup_.secrets->set(setup_.server.baseUrl(), setup_.sourceId + ".api_domain");
        OAuthEndpoints endpoints;
        endpoints.zohoAccounts = setup_.server.baseUrl();
        ZohoConnector::Options options;
        options.apiHosts = {setup_.server.baseUrl()};
        return std::make_shared<ZohoConnector>(
            signedInSession(OAuthConfig::zoho("client", "secret", {"ZohoCRM.modules.ALL"}, endpoints),
                            setup_),
            ConnectorEnvironment{.clock = [this] { return now(); }, .zone = Calendar::utc()}, options);
    }

    void add(const std::string& subject, int day) override {
        service_.put("Events", {{"id", "z" + std::to_string(++added_)},
                                {"Event_Title", subject},
                                {"Start_DateTime", stampText(eventStart(day))},
                                {"End_DateTime", stampText(eventStart(day) + std::chrono::hours{1})}});
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        if (const auto record = service_.bySubject("Events", subject)) {
            service_.put("Events", {{"id", record->at("id")}, {"Event_Title", newSubject}});
        }
    }

    std::vector<std::string> subjects() const override {
        std::vector<std::string> live;
        for (const auto& record : service_.records("Events")) {
            live.push_back(record.value("Event_Title", ""));
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = "Events";
        return event;
    }

private:
    Instant now() const { return baseTime() + std::chrono::minutes{2 * ticks_.load()}; }

    DoubleSetup setup_;
    std::atomic<int> ticks_{0};
    std::atomic<int> added_{0};
    ZohoCrmMockService service_;
};

} // namespace

std::unique_ptr<ServiceDouble> zohoDouble(const DoubleSetup& setup) {
    return std::make_unique<ZohoDouble>(setup);
}

} // namespace harbinet::test
