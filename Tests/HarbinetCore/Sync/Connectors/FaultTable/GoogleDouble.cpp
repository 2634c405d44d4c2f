// The calendar service of Google sources as the fault table needs it: one calendar whose
// event list pages two at a time and hands out a sync token on its last page, and the insert,
// patch and delete of events, each route served through the table's gate.
#include "ServiceDoubles.h"
#include "Support/GoogleCalendarMockService.h"
#include "Sync/Connectors/Google/GoogleConnector.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;
using Service = GoogleCalendarMockService;

class GoogleDouble final : public ServiceDouble {
public:
    explicit GoogleDouble(const DoubleSetup& setup)
        : setup_(setup), service_({bearerAccepted, createdId, baseTime() - std::chrono::hours{24}}) {
        auto& gate = setup.gate;
        const std::string events = Service::eventsPath;
        serveTokens(gate);
        gate.route("GET", Service::calendarsPath, Role::calendars,
                   [this](const RecordedRequest& r) { return service_.calendars(r); });
        gate.route(
            "GET", events,
            [](const RecordedRequest& r) {
                return Service::isNextPage(r) ? Role::nextPage : Role::firstPage;
            },
            [this](const RecordedRequest& r) { return service_.list(r); });
        gate.route("GET", events + "/([^/]+)", Role::other,
                   [this](const RecordedRequest& r) { return service_.read(r); });
        gate.route("PATCH", events + "/([^/]+)", Role::push,
                   [this](const RecordedRequest& r) { return service_.patch(r); });
        gate.route("POST", events, Role::push,
                   [this](const RecordedRequest& r) { return service_.insert(r); });
        gate.route("DELETE", events + "/([^/]+)", Role::push,
                   [this](const RecordedRequest& r) { return service_.remove(r); });
    }

    std::string service() const override { return "Google"; }
    // Google's error object (Calendar API "Errors" reference): {"error": {"code", "message", "errors"}}.
    ScriptedReply refusal(int status, const std::string& message) const override {
        return ScriptedReply::json(
            nlohmann::json{
                {"error", {{"code", status}, {"message", message}, {"errors", nlohmann::json::array()}}}}
                .dump(),
            status);
    }
    bool showsServiceMessage() const override { return false; }
    std::vector<std::string> secrets() const override { return sessionSecrets("secret"); }
    SourceKind kind() const override { return SourceKind::google; }
    bool retriesWithWaits() const override { return true; }
    bool usesGone() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        OAuthEndpoints endpoints;
        endpoints.googleAuthorization = setup_.server.baseUrl();
        endpoints.googleToken = setup_.server.baseUrl();
        return std::make_shared<GoogleConnector>(
            signedInSession(OAuthConfig::google("client", "secret", endpoints), setup_), true,
            ConnectorEnvironment{.clock = [] { return baseTime(); }, .zone = Calendar::utc()},
            GoogleConnector::Options{.api = setup_.server.url("/calendar/v3/")});
    }

    void add(const std::string& subject, int day) override {
        service_.put({{"id", "e" + std::to_string(service_.size() + 1)},
                      {"summary", subject},
                      {"start", time(eventStart(day))},
                      {"end", time(eventStart(day) + std::chrono::hours{1})}});
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        for (const auto& event : service_.events()) {
            if (event.value("summary", "") == subject) {
                service_.change(event.at("id"), "summary", newSubject);
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::vector<std::string> live;
        for (const auto& event : service_.live()) {
            live.push_back(event.value("summary", ""));
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = Service::calendarId;
        return event;
    }

private:
    static Json time(Instant t) {
        return {{"dateTime", GoogleConnector::dateTimeText(t)}, {"timeZone", "UTC"}};
    }

    DoubleSetup setup_;
    Service service_;
};

} // namespace

std::unique_ptr<ServiceDouble> googleDouble(const DoubleSetup& setup) {
    return std::make_unique<GoogleDouble>(setup);
}

} // namespace harbinet::test
