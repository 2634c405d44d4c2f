// The Kestrune sync service as the fault table needs it: the test service every Kestrune
// suite uses (MockKestruneService), its reads cut into pages of two rows filled up to the size
// the connector asks for. The login hands out the session, as a token endpoint would; the
// change-stamp check opens every run, and the push's requests are update.php batches of one
// kind each (the new event, the change, the deletion).
#include "ServiceDoubles.h"
#include "Support/MockKestruneService.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/Kestrune/KestruneText.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

// Rows a page carries before the rest of it is filled, as the other doubles page by two.
constexpr std::size_t rowsPerPage = 2;

Role kestruneRoleOf(const RecordedRequest& r) {
    if (r.path == "/v1/login.php") {
        return Role::token;
    }
    if (r.path == "/v1/update.php") {
        return Role::push;
    }
    if (r.path == "/v1/getdata.php") {
        return Json::parse(r.body).value("Offset", "0") == "0" ? Role::firstPage : Role::nextPage;
    }
    return Role::other;
}

std::string utcText(Instant t) {
    return kestruneText::formatTime(t, Calendar::utc());
}

class KestruneDouble final : public ServiceDouble {
public:
    explicit KestruneDouble(const DoubleSetup& setup) : setup_(setup), service_(rowsPerPage) {
        setup.gate.route("POST", MockKestruneService::paths, kestruneRoleOf,
                         [this](const RecordedRequest& r) { return service_.answer(r); });
        KestruneAuth::save("me@example.org", MockKestruneService::password, *setup.secrets, setup.sourceId);
    }

    std::string service() const override { return "Kestrune"; }
    // Kestrune's answers name a failure in "Message" (and "Error").
    ScriptedReply refusal(int status, const std::string& message) const override {
        return ScriptedReply::json(nlohmann::json{{"Result", "9"}, {"Message", message}}.dump(), status);
    }
    std::vector<std::string> secrets() const override {
        return {KestruneAuth::md5(MockKestruneService::password), "S1"};
    }
    SourceKind kind() const override { return SourceKind::kestrune; }
    bool retriesWithWaits() const override { return false; }
    bool takesAnyObjectAsSaved() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        KestruneConnector::Options options;
        options.build = "42";
        options.version = "1.0";
        options.baseURL = setup_.server.url("/v1/");
        return KestruneConnector::make(*setup_.secrets, setup_.sourceId,
                                       ConnectorEnvironment{.clock = [] { return baseTime(); },
                                                            .zone = Calendar::utc(),
                                                            .transport = setup_.transport},
                                       options, {});
    }

    void add(const std::string& subject, int day) override {
        service_.putRow({{"Id", std::to_string(100 + ++added_)},
                         {"Subject", subject},
                         {"StartTimeUTC", utcText(eventStart(day))},
                         {"EndTimeUTC", utcText(eventStart(day) + std::chrono::hours{1})}});
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        for (const auto& row : service_.rows()) {
            if (row.value("Subject", "") == subject) {
                service_.putRow({{"Id", row["Id"]}, {"Subject", newSubject}});
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::vector<std::string> live;
        for (const auto& row : service_.rows()) {
            if (row.value("Deleted", "") != "1") {
                live.push_back(row.value("Subject", ""));
            }
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = "kestrune";
        return event;
    }

private:
    DoubleSetup setup_;
    MockKestruneService service_;
    int added_ = 0;
};

} // namespace

std::unique_ptr<ServiceDouble> kestruneDouble(const DoubleSetup& setup) {
    return std::make_unique<KestruneDouble>(setup);
}

} // namespace harbinet::test
