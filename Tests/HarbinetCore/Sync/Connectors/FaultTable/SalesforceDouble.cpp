// A Salesforce org as the fault table needs it: Event records read by the connector's SOQL
// queries (the first pull's window, or a "SystemModstamp >" filter) two a page behind
// next-records links, the deleted records of a period, and the create, change and delete of
// records, each request served through the table's gate. Its
// clock moves two minutes with every change and the connector reads the same clock, so a
// pull's saved point always lies between the changes before it and those after.
#include "ServiceDoubles.h"
#include "Support/SalesforceOrgMockService.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

const std::string apiPath = SalesforceOrgMockService::apiPath;

std::string orgTime(Instant t) {
    return SalesforceOrgMockService::orgTime(t);
}

Role salesforceRoleOf(const RecordedRequest& r) {
    const std::string path = r.path.substr(apiPath.size());
    if (r.method != "GET") {
        return Role::push;
    }
    if (path == "query") {
        return Role::firstPage;
    }
    return path.starts_with("query/") ? Role::nextPage : Role::other;
}

class SalesforceDouble final : public ServiceDouble {
public:
    explicit SalesforceDouble(const DoubleSetup& setup)
        : setup_(setup), org_({bearerAccepted, createdId, [this] {
                                   ++ticks_;
                                   return now();
                               }}) {
        serveTokens(setup.gate);
        setup.gate.route("*", apiPath + ".*", salesforceRoleOf,
                         [this](const RecordedRequest& r) { return org_.data(r); });
    }

    std::string service() const override { return "Salesforce"; }
    // Salesforce's REST error answer: an array of {"message", "errorCode", "fields"}.
    ScriptedReply refusal(int status, const std::string& message) const override {
        return ScriptedReply::json(
            nlohmann::json::array(
                {{{"message", message}, {"errorCode", "INVALID_FIELD"}, {"fields", nlohmann::json::array()}}})
                .dump(),
            status);
    }
    std::vector<std::string> secrets() const override { return sessionSecrets("secret"); }
    SourceKind kind() const override { return SourceKind::salesforce; }
    bool retriesWithWaits() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        setup_.secrets->set(setup_.server.baseUrl(), setup_.sourceId + ".instance_url");
        OAuthEndpoints endpoints;
        endpoints.salesforceLogin = setup_.server.baseUrl();
        return std::make_shared<SalesforceConnector>(
            signedInSession(OAuthConfig::salesforce("client", "secret", endpoints), setup_),
            ConnectorEnvironment{.clock = [this] { return now(); }, .zone = Calendar::utc()},
            SalesforceConnector::Options{.loginAddress = setup_.server.baseUrl()});
    }

    void add(const std::string& subject, int day) override {
        org_.put({{"Subject", subject},
                  {"StartDateTime", orgTime(eventStart(day))},
                  {"EndDateTime", orgTime(eventStart(day) + std::chrono::hours{1})},
                  {"DurationInMinutes", 60},
                  {"IsAllDayEvent", false}});
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        if (const auto record = org_.bySubject(subject)) {
            org_.put({{"Id", record->at("Id")}, {"Subject", newSubject}});
        }
    }

    std::vector<std::string> subjects() const override {
        std::vector<std::string> live;
        for (const auto& record : org_.records()) {
            live.push_back(record.value("Subject", ""));
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = std::string(SalesforceConnector::calendarId);
        return event;
    }

private:
    Instant now() const { return baseTime() + std::chrono::minutes{2 * ticks_.load()}; }

    DoubleSetup setup_;
    std::atomic<int> ticks_{0};
    SalesforceOrgMockService org_;
};

} // namespace

std::unique_ptr<ServiceDouble> salesforceDouble(const DoubleSetup& setup) {
    return std::make_unique<SalesforceDouble>(setup);
}

} // namespace harbinet::test
