// HubSpot's CRM object API as the fault table needs it: meetings (and an empty list of calls)
// listed, searched by modification time and listed as archived, two records a page behind an
// "after" cursor; and the create, change and archive of meetings.
#include "ServiceDoubles.h"
#include "Support/HubSpotCrmMockService.h"
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"

#include <algorithm>
#include <date/date.h>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

std::string iso(Instant t) {
    return date::format("%FT%TZ", date::floor<std::chrono::seconds>(t));
}

Role hubSpotRoleOf(const RecordedRequest& r) {
    const bool search = r.path.ends_with("/search");
    if (r.method == "GET" || search) {
        const bool further =
            search ? Json::parse(r.body).contains("after") : r.query.find("after=") != std::string::npos;
        return further ? Role::nextPage : Role::firstPage;
    }
    return Role::push;
}

class HubSpotDouble final : public ServiceDouble {
public:
    explicit HubSpotDouble(const DoubleSetup& setup)
        : setup_(setup),
          // The service's changes are a second apart, the day before the base time.
          service_({bearerAccepted, createdId, millisSinceEpoch(baseTime() - std::chrono::hours{24}), {}}) {
        serveTokens(setup.gate);
        setup.gate.route("*", HubSpotCrmMockService::objectsPattern, hubSpotRoleOf,
                         [this](const RecordedRequest& r) { return service_.objects(r); });
    }

    std::string service() const override { return "HubSpot"; }
    // HubSpot's error answer: {"status": "error", "message", "correlationId", "category"}.
    ScriptedReply refusal(int status, const std::string& message) const override {
        return ScriptedReply::json(nlohmann::json{{"status", "error"},
                                                  {"message", message},
                                                  {"correlationId", "a43683b0-5717-4ceb-80b4-104d02915d8c"},
                                                  {"category", "VALIDATION_ERROR"}}
                                       .dump(),
                                   status);
    }
    std::vector<std::string> secrets() const override { return sessionSecrets("secret"); }
    SourceKind kind() const override { return SourceKind::hubspot; }
    bool retriesWithWaits() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        OAuthEndpoints endpoints;
        endpoints.hubspotApi = setup_.server.baseUrl();
        endpoints.hubspotApp = setup_.server.baseUrl();
        return std::make_shared<HubSpotConnector>(
            signedInSession(OAuthConfig::hubspot("client", "secret", "https://redirect.example/", endpoints),
                            setup_),
            ConnectorEnvironment{.clock = [] { return baseTime(); }, .zone = Calendar::utc()},
            HubSpotConnector::Options{.apiHost = setup_.server.baseUrl()});
    }

    void add(const std::string& subject, int day) override {
        service_.put("meetings", {{"hs_meeting_title", subject},
                                  {"hs_meeting_start_time", iso(eventStart(day))},
                                  {"hs_meeting_end_time", iso(eventStart(day) + std::chrono::hours{1})}});
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        for (const auto& record : service_.records("meetings")) {
            if (!record.archivedAt && CRM::text(record.properties, "hs_meeting_title") == subject) {
                service_.put("meetings", {{"hs_meeting_title", newSubject}}, record.id);
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::vector<std::string> live;
        for (const auto& type : {"meetings", "calls"}) {
            for (const auto& record : service_.records(type)) {
                if (!record.archivedAt) {
                    live.push_back(CRM::text(record.properties, "hs_meeting_title"));
                }
            }
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = "meetings";
        return event;
    }

private:
    DoubleSetup setup_;
    HubSpotCrmMockService service_;
};

} // namespace

std::unique_ptr<ServiceDouble> hubSpotDouble(const DoubleSetup& setup) {
    return std::make_unique<HubSpotDouble>(setup);
}

} // namespace harbinet::test
