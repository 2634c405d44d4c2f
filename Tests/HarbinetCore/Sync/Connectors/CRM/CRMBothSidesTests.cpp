// Guards the CRM connectors' writes when an event changes on both sides: run through the real
// sync engine against mocks that update only the fields a request names (as HubSpot, Zoho,
// Salesforce and monday.com document), each side's change to a different field stands, a field
// changed on both sides goes to the later change with the user's version kept in Restore
// Deleted, a record deleted or purged at the service keeps the user's edit there too, and an
// update sends only what the user changed, so a field read lossily here (an HTML body, a call's
// duration or type) is never written back.
//
// The same sides, with Kestrune's, guard a create whose answer was lost (the service stored the
// event, then the connection dropped): the next run leaves one copy at the service and one local
// row, linked, and never takes over a different event that only shares the subject.
#include "Secrets/MemorySecretStore.h"
#include "Support/HubSpotCrmMockService.h"
#include "Support/MockKestruneService.h"
#include "Support/MondayMockService.h"
#include "Support/SalesforceOrgMockService.h"
#include "Support/TwoWaySyncFixture.h"
#include "Support/ZohoCrmMockService.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/Kestrune/KestruneMapping.h"
#include "Sync/Connectors/Monday/MondayConnector.h"
#include "Sync/Connectors/Monday/MondayMapping.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/Transport/HTTP.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;
using namespace std::chrono_literals;

// The start of the one event these tests share: ten days ahead, inside every first pull's window.
Instant eventStart() {
    return std::chrono::floor<date::days>(currentInstant()) + date::days{10} + 15h;
}

enum class Field { subject, location };

// One service as the table drives it: its mock and connector, registered with the engine.
class ServiceSide {
public:
    virtual ~ServiceSide() = default;
    // Creates "Budget review" in "Room 1" at the service; its id.
    virtual std::string seed() = 0;
    // Another user changes a field at the service, stamped by the test clock.
    virtual void change(const std::string& id, Field field, const std::string& value) = 0;
    // Deleted at the service, so that a pull learns of it.
    virtual void remove(const std::string& id) = 0;
    // Gone without a trace a pull could read: only a write to it learns that it is gone.
    virtual void purge(const std::string& id) = 0;
    // The field as the service holds it; none when the record is gone.
    virtual std::optional<std::string> value(const std::string& id, Field field) = 0;

    // The calendar a new local event of the service goes in.
    virtual std::string calendar() const = 0;
    // The next create reaches the service, which stores it (or, `stored` false, does not), and
    // then the connection drops before the answer.
    virtual void loseNextCreate(bool stored) = 0;
    // Another user creates an hour-long event with the subject at `start`.
    virtual void add(const std::string& subject, Instant start) = 0;
    // The ids of the live records with the subject.
    virtual std::set<std::string> withSubject(const std::string& subject) = 0;
};

// ---- HubSpot -------------------------------------------------------------------------------

class HubSpotSide final : public ServiceSide {
public:
    HubSpotSide(test::MockHttpServer& server, SyncEngine& engine, const std::string& sid,
                std::function<Instant()> clock)
        : mock({[](const RecordedRequest& r) { return r.header("Authorization") == "Bearer hs-access"; },
                [](int n) { return std::to_string(500 + n); }, 0, std::move(clock)}) {
        mock.serve(server);
        server.onRequest("POST", "/oauth/v1/token", [](const RecordedRequest&) {
            return ScriptedReply::json(R"({"access_token":"hs-access","expires_in":1800})");
        });
        secrets->set("stored-refresh", sid + ".refresh");
        OAuthEndpoints endpoints;
        endpoints.hubspotApi = server.baseUrl();
        endpoints.hubspotApp = server.baseUrl();
        const auto clients = ClientConfiguration::parse(
            "HBT_HUBSPOT_CLIENT_ID = cid\nHBT_HUBSPOT_CLIENT_SECRET = secret\nHBT_HUBSPOT_REDIRECT = https://r.test/\n");
        engine.registerConnector(
            HubSpotConnector::make(clients, secrets, sid, ConnectorEnvironment{.transport = HTTP::live}, endpoints),
            sid);
    }

    std::string seed() override {
        const Instant start = eventStart();
        return mock.put("meetings", {{"hs_meeting_title", "Budget review"},
                                     {"hs_meeting_location", "Room 1"},
                                     {"hs_meeting_start_time", CRMTime(start)},
                                     {"hs_meeting_end_time", CRMTime(start + 1h)}});
    }
    void change(const std::string& id, Field field, const std::string& value) override {
        mock.put("meetings", {{field == Field::subject ? "hs_meeting_title" : "hs_meeting_location", value}}, id);
    }
    void remove(const std::string& id) override { mock.archive("meetings", id); }
    void purge(const std::string& id) override { mock.purge("meetings", id); }
    std::optional<std::string> value(const std::string& id, Field field) override {
        const auto record = mock.record("meetings", id);
        if (!record || record->archivedAt) {
            return std::nullopt;
        }
        return record->properties.value(field == Field::subject ? "hs_meeting_title" : "hs_meeting_location", "");
    }

    std::string calendar() const override { return "meetings"; }
    void loseNextCreate(bool stored) override { mock.loseNextCreate(stored); }
    void add(const std::string& subject, Instant start) override {
        mock.put("meetings", {{"hs_meeting_title", subject},
                              {"hs_meeting_start_time", CRMTime(start)},
                              {"hs_meeting_end_time", CRMTime(start + 1h)}});
    }
    std::set<std::string> withSubject(const std::string& subject) override {
        std::set<std::string> ids;
        for (const auto& record : mock.records("meetings")) {
            if (!record.archivedAt && record.properties.value("hs_meeting_title", "") == subject) {
                ids.insert(record.id);
            }
        }
        return ids;
    }

    static std::string CRMTime(Instant t) {
        return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
    }

    test::HubSpotCrmMockService mock;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

// ---- Zoho ----------------------------------------------------------------------------------

class ZohoSide final : public ServiceSide {
public:
    ZohoSide(test::MockHttpServer& server, SyncEngine& engine, const std::string& sid,
             std::function<Instant()> clock)
        : mock({[](const RecordedRequest& r) { return r.header("Authorization") == "Bearer zoho-access"; },
                [](int n) { return "Z" + std::to_string(n); }, std::move(clock)}) {
        server.onRequest("POST", "/oauth/v2/token", [base = server.baseUrl()](const RecordedRequest&) {
            return ScriptedReply::json(
                Json{{"access_token", "zoho-access"}, {"api_domain", base}, {"expires_in", 3600}}.dump());
        });
        mock.serve(server);
        secrets->set("stored-refresh", sid + ".refresh");
        secrets->set(server.baseUrl(), sid + ".api_domain");
        OAuthEndpoints endpoints;
        endpoints.zohoAccounts = server.baseUrl();
        endpoints.zohoApi = server.baseUrl();
        endpoints.zohoApiHosts = {server.baseUrl()};
        const auto clients = ClientConfiguration::parse(
            "HBT_ZOHO_CLIENT_ID = cid\nHBT_ZOHO_CLIENT_SECRET = secret\nHBT_ZOHO_SCOPES = ZohoCRM.modules.ALL\n");
        engine.registerConnector(
            ZohoConnector::make(clients, secrets, sid,
                                ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live}, endpoints),
            sid);
    }

    std::string seed() override {
        const Instant start = eventStart();
        mock.put("Events", {{"id", "E1"},
                            {"Event_Title", "Budget review"},
                            {"Venue", "Room 1"},
                            {"Start_DateTime", test::ZohoCrmMockService::zohoTime(start)},
                            {"End_DateTime", test::ZohoCrmMockService::zohoTime(start + 1h)}});
        return "E1";
    }
    void change(const std::string& id, Field field, const std::string& value) override {
        mock.put("Events", {{"id", id}, {field == Field::subject ? "Event_Title" : "Venue", value}});
    }
    void remove(const std::string& id) override { mock.remove("Events", id); }
    void purge(const std::string& id) override { mock.purge("Events", id); }
    std::optional<std::string> value(const std::string& id, Field field) override {
        const auto record = mock.record("Events", id);
        if (!record) {
            return std::nullopt;
        }
        return record->value(field == Field::subject ? "Event_Title" : "Venue", "");
    }
    std::string calendar() const override { return "Events"; }
    void loseNextCreate(bool stored) override { mock.loseNextCreate(stored); }
    void add(const std::string& subject, Instant start) override {
        mock.put("Events", {{"id", "E" + std::to_string(++added)},
                            {"Event_Title", subject},
                            {"Start_DateTime", test::ZohoCrmMockService::zohoTime(start)},
                            {"End_DateTime", test::ZohoCrmMockService::zohoTime(start + 1h)}});
    }
    std::set<std::string> withSubject(const std::string& subject) override {
        std::set<std::string> ids;
        for (const auto& record : mock.records("Events")) {
            if (record.value("Event_Title", "") == subject) {
                ids.insert(record.value("id", ""));
            }
        }
        return ids;
    }

    int added = 100;
    test::ZohoCrmMockService mock;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

// ---- Salesforce ----------------------------------------------------------------------------

class SalesforceSide final : public ServiceSide {
public:
    SalesforceSide(test::MockHttpServer& server, SyncEngine& engine, const std::string& sid,
                   std::function<Instant()> clock)
        : mock({[](const RecordedRequest& r) { return r.header("Authorization") == "Bearer sf-access"; },
                [](int n) { return "00U" + std::to_string(n); }, std::move(clock)}) {
        server.onRequest("POST", "/services/oauth2/token", [base = server.baseUrl()](const RecordedRequest&) {
            return ScriptedReply::json(Json{{"access_token", "sf-access"}, {"instance_url", base}}.dump());
        });
        mock.serve(server);
        secrets->set("stored-refresh", sid + ".refresh");
        secrets->set(server.baseUrl(), sid + ".instance_url");
        OAuthEndpoints endpoints;
        endpoints.salesforceLogin = server.baseUrl();
        const auto clients =
            ClientConfiguration::parse("HBT_SALESFORCE_CLIENT_ID = cid\nHBT_SALESFORCE_CLIENT_SECRET = secret\n");
        engine.registerConnector(
            SalesforceConnector::make(clients, secrets, sid,
                                      ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live},
                                      endpoints),
            sid);
    }

    std::string seed() override {
        const Instant start = eventStart();
        return mock.put({{"Subject", "Budget review"},
                         {"Location", "Room 1"},
                         {"StartDateTime", test::SalesforceOrgMockService::orgTime(start)},
                         {"EndDateTime", test::SalesforceOrgMockService::orgTime(start + 1h)}});
    }
    void change(const std::string& id, Field field, const std::string& value) override {
        mock.put({{"Id", id}, {field == Field::subject ? "Subject" : "Location", value}});
    }
    void remove(const std::string& id) override { mock.remove(id); }
    void purge(const std::string& id) override { mock.purge(id); }
    std::optional<std::string> value(const std::string& id, Field field) override {
        const auto record = mock.record(id);
        if (!record) {
            return std::nullopt;
        }
        return record->value(field == Field::subject ? "Subject" : "Location", "");
    }
    std::string calendar() const override { return "Event"; }
    void loseNextCreate(bool stored) override { mock.loseNextCreate(stored); }
    void add(const std::string& subject, Instant start) override {
        mock.put({{"Subject", subject},
                  {"StartDateTime", test::SalesforceOrgMockService::orgTime(start)},
                  {"EndDateTime", test::SalesforceOrgMockService::orgTime(start + 1h)}});
    }
    std::set<std::string> withSubject(const std::string& subject) override {
        std::set<std::string> ids;
        for (const auto& record : mock.records()) {
            if (record.value("Subject", "") == subject) {
                ids.insert(record.value("Id", ""));
            }
        }
        return ids;
    }

    test::SalesforceOrgMockService mock;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

// ---- monday.com ----------------------------------------------------------------------------

class MondaySide final : public ServiceSide {
public:
    MondaySide(test::MockHttpServer& server, SyncEngine& engine, const std::string& sid,
               std::function<Instant()> clock)
        : mock(server, "tok-1", std::move(clock)) {
        mock.addBoard("7", {"Team", Json::parse(R"([
            {"id": "name", "title": "Name", "type": "name"},
            {"id": "date4", "title": "Start Time", "type": "date"},
            {"id": "date5", "title": "End Time", "type": "date"},
            {"id": "long1", "title": "Comments", "type": "long_text"},
            {"id": "loc", "title": "Location", "type": "text"}])"),
                            {}});
        engine.registerConnector(
            std::make_shared<MondayConnector>("tok-1",
                                              ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live},
                                              MondayConnector::Options{.endpoint = mock.endpoint()}),
            sid);
    }

    std::string seed() override {
        const Instant start = eventStart();
        mock.change([&](auto& boards) {
            auto& item = boards.at("7").items["101"];
            item.name = "Budget review";
            item.values["date4"] = mondayMapping::dateJSON(start, false);
            item.values["date5"] = mondayMapping::dateJSON(start + 1h, false);
            item.values["loc"] = "Room 1";
            mock.touch(item);
        });
        return "101";
    }
    void change(const std::string& id, Field field, const std::string& value) override {
        mock.change([&](auto& boards) {
            auto& item = boards.at("7").items.at(id);
            if (field == Field::subject) {
                item.name = value;
            } else {
                item.values["loc"] = value;
            }
            mock.touch(item);
        });
    }
    void remove(const std::string& id) override {
        mock.change([&](auto& boards) { boards.at("7").items.erase(id); });
    }
    void purge(const std::string& id) override { remove(id); } // every pull reads the whole board
    std::optional<std::string> value(const std::string& id, Field field) override {
        const auto items = mock.items("7");
        const auto found = items.find(id);
        if (found == items.end()) {
            return std::nullopt;
        }
        if (field == Field::subject) {
            return found->second.name;
        }
        const auto loc = found->second.values.find("loc");
        return loc == found->second.values.end() ? "" : loc->second.get<std::string>();
    }
    std::string calendar() const override { return "7"; }
    void loseNextCreate(bool stored) override { mock.loseNextCreate(stored); }
    void add(const std::string& subject, Instant start) override {
        mock.change([&](auto& boards) {
            auto& item = boards.at("7").items[std::to_string(++added)];
            item.name = subject;
            item.values["date4"] = mondayMapping::dateJSON(start, false);
            item.values["date5"] = mondayMapping::dateJSON(start + 1h, false);
            mock.touch(item);
        });
    }
    std::set<std::string> withSubject(const std::string& subject) override {
        std::set<std::string> ids;
        for (const auto& [id, item] : mock.items("7")) {
            if (item.name == subject) {
                ids.insert(id);
            }
        }
        return ids;
    }

    int added = 200;
    test::MondayMockService mock;
};

// ---- Kestrune ------------------------------------------------------------------------------

// Kestrune uploads whole rows; only the lost-create table runs it.
class KestruneSide final : public ServiceSide {
public:
    KestruneSide(test::MockHttpServer& server, SyncEngine& engine, const std::string& sid) {
        service.serveOn(server);
        KestruneAuth::save("me@example.org", test::MockKestruneService::password, secrets, sid);
        KestruneConnector::Options options;
        options.build = "42";
        options.version = "1.0";
        options.baseURL = server.url("/v1/");
        engine.registerConnector(
            KestruneConnector::make(secrets, sid,
                                    ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live},
                                    options, {}),
            sid);
    }

    std::string seed() override {
        add("Budget review", eventStart());
        return "K-" + std::to_string(added);
    }
    void change(const std::string& id, Field field, const std::string& value) override {
        service.putRow({{"Id", id}, {field == Field::subject ? "Subject" : "Location", value}});
    }
    void remove(const std::string& id) override { service.putRow({{"Id", id}, {"Deleted", "1"}}); }
    void purge(const std::string& id) override { service.purgeRow(id); }
    std::optional<std::string> value(const std::string& id, Field field) override {
        for (const auto& row : service.rows()) {
            if (row.value("Id", "") == id && row.value("Deleted", "0") != "1") {
                return row.value(field == Field::subject ? "Subject" : "Location", "");
            }
        }
        return std::nullopt;
    }
    std::string calendar() const override { return kestruneMapping::calendarId; }
    void loseNextCreate(bool stored) override { service.loseNextUploadAnswer(stored); }
    void add(const std::string& subject, Instant start) override {
        const auto text = [](Instant t) {
            return date::format("%F %T", std::chrono::floor<std::chrono::seconds>(t));
        };
        service.putRow({{"Id", "K-" + std::to_string(++added)},
                        {"Subject", subject},
                        {"StartTimeUTC", text(start)},
                        {"EndTimeUTC", text(start + 1h)}});
    }
    std::set<std::string> withSubject(const std::string& subject) override {
        std::set<std::string> ids;
        for (const auto& row : service.rows()) {
            if (row.value("Subject", "") == subject && row.value("Deleted", "0") != "1") {
                ids.insert(row.value("Id", ""));
            }
        }
        return ids;
    }

    int added = 300;
    MemorySecretStore secrets;
    test::MockKestruneService service;
};

// ---- The table -----------------------------------------------------------------------------

enum class Service { hubspot, zoho, salesforce, monday, kestrune };

const char* serviceName(Service service) {
    switch (service) {
    case Service::hubspot:
        return "HubSpot";
    case Service::zoho:
        return "Zoho";
    case Service::salesforce:
        return "Salesforce";
    case Service::monday:
        return "monday";
    case Service::kestrune:
        return "Kestrune";
    }
    return "";
}

Source sourceOf(Service service) {
    switch (service) {
    case Service::hubspot:
        return Source("crm-1", SourceKind::hubspot, "HubSpot", "", true, 5);
    case Service::zoho:
        return Source("crm-1", SourceKind::zoho, "Zoho CRM", "", true, 15);
    case Service::salesforce:
        return Source("crm-1", SourceKind::salesforce, "Salesforce", "", true, 15);
    case Service::monday:
        return Source("crm-1", SourceKind::monday, "monday.com", "", true, 15);
    case Service::kestrune:
        return Source("crm-1", SourceKind::kestrune, "Kestrune", "me@example.org", true, 5);
    }
    return {};
}

// The side of `service`, its connector registered with `engine` for the source `sid`.
std::unique_ptr<ServiceSide> sideOf(Service service, test::MockHttpServer& server, SyncEngine& engine,
                                    const std::string& sid, std::function<Instant()> clock) {
    switch (service) {
    case Service::hubspot:
        return std::make_unique<HubSpotSide>(server, engine, sid, std::move(clock));
    case Service::zoho:
        return std::make_unique<ZohoSide>(server, engine, sid, std::move(clock));
    case Service::salesforce:
        return std::make_unique<SalesforceSide>(server, engine, sid, std::move(clock));
    case Service::monday:
        return std::make_unique<MondaySide>(server, engine, sid, std::move(clock));
    case Service::kestrune:
        return std::make_unique<KestruneSide>(server, engine, sid);
    }
    return nullptr;
}

// What happens between the first sync and the second, in this order.
enum class Step { editSubjectHere, editLocationThere, editSubjectThere, deleteThere, purgeThere };

struct BothSidesCase {
    const char* name;
    std::vector<Step> steps;
    // What the service and the store hold afterwards (none: the event is gone there).
    std::optional<std::string> serviceSubject;
    std::optional<std::string> serviceLocation;
    std::optional<std::string> storedSubject;
    std::optional<std::string> storedLocation;
    // The subject of the user's version that Restore Deleted offers, if any.
    std::optional<std::string> restorable;
    // What the source's message says; none for no message.
    std::optional<std::string> message;
};

const BothSidesCase bothSidesCases[] = {
    {.name = "different fields, edited here first",
     .steps = {Step::editSubjectHere, Step::editLocationThere},
     .serviceSubject = "Mine",
     .serviceLocation = "Room 9",
     .storedSubject = "Mine",
     .storedLocation = "Room 9",
     .restorable = std::nullopt,
     .message = std::nullopt},
    {.name = "different fields, changed there first",
     .steps = {Step::editLocationThere, Step::editSubjectHere},
     .serviceSubject = "Mine",
     .serviceLocation = "Room 9",
     .storedSubject = "Mine",
     .storedLocation = "Room 9",
     .restorable = std::nullopt,
     .message = std::nullopt},
    {.name = "same field, changed there later",
     .steps = {Step::editSubjectHere, Step::editSubjectThere},
     .serviceSubject = "Theirs",
     .serviceLocation = "Room 1",
     .storedSubject = "Theirs",
     .storedLocation = "Room 1",
     .restorable = "Mine",
     .message = "was changed at"},
    {.name = "same field, edited here later",
     .steps = {Step::editSubjectThere, Step::editSubjectHere},
     .serviceSubject = "Mine",
     .serviceLocation = "Room 1",
     .storedSubject = "Mine",
     .storedLocation = "Room 1",
     .restorable = std::nullopt,
     .message = std::nullopt},
    {.name = "edited here, deleted there later",
     .steps = {Step::editSubjectHere, Step::deleteThere},
     .serviceSubject = std::nullopt,
     .serviceLocation = std::nullopt,
     .storedSubject = std::nullopt,
     .storedLocation = std::nullopt,
     .restorable = "Mine",
     .message = "was deleted at"},
    {.name = "edited here, purged there, found by the write",
     .steps = {Step::editSubjectHere, Step::purgeThere},
     .serviceSubject = std::nullopt,
     .serviceLocation = std::nullopt,
     .storedSubject = std::nullopt,
     .storedLocation = std::nullopt,
     .restorable = "Mine",
     .message = "was deleted at"},
};

struct BothSidesParam {
    Service service;
    BothSidesCase c;
};

class CRMBothSides : public test::TwoWaySyncFixture, public ::testing::WithParamInterface<BothSidesParam> {
protected:
    CRMBothSides()
        : TwoWaySyncFixture(sourceOf(GetParam().service)),
          side(sideOf(GetParam().service, server, engine, sid, clock())) {}

    std::unique_ptr<ServiceSide> side;
};

TEST_P(CRMBothSides, KeepsEachSidesChangesAndNeverDropsTheUsers) {
    const auto& c = GetParam().c;
    tick();
    const std::string id = side->seed();
    runSync();
    ASSERT_TRUE(bySubject("Budget review"));

    std::string subject = "Budget review";
    for (const Step step : c.steps) {
        switch (step) {
        case Step::editSubjectHere:
            editLocally(subject, [](CalendarEvent& e) { e.subject = "Mine"; });
            subject = "Mine";
            break;
        case Step::editLocationThere:
            tick();
            side->change(id, Field::location, "Room 9");
            break;
        case Step::editSubjectThere:
            tick();
            side->change(id, Field::subject, "Theirs");
            break;
        case Step::deleteThere:
            tick();
            side->remove(id);
            break;
        case Step::purgeThere:
            tick();
            side->purge(id);
            break;
        }
    }
    engine.sync(sid);

    EXPECT_EQ(side->value(id, Field::subject), c.serviceSubject);
    EXPECT_EQ(side->value(id, Field::location), c.serviceLocation);
    const auto events = store.events(sid);
    EXPECT_LE(events.size(), 1u);
    if (c.storedSubject) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].subject, *c.storedSubject);
        EXPECT_EQ(events[0].location, *c.storedLocation);
        EXPECT_EQ(events[0].externalId, id);
        EXPECT_FALSE(events[0].dirty);
    } else {
        EXPECT_TRUE(events.empty());
    }
    const auto kept = restorable();
    if (c.restorable) {
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].subject, *c.restorable);
    } else {
        EXPECT_TRUE(kept.empty());
    }
    if (c.message) {
        ASSERT_TRUE(lastError());
        EXPECT_NE(lastError()->find(*c.message), std::string::npos) << *lastError();
        EXPECT_NE(lastError()->find("Mine"), std::string::npos) << *lastError();
    } else {
        EXPECT_EQ(lastError(), std::nullopt);
    }

    // A second run changes nothing more on either side.
    runSync();
    EXPECT_EQ(side->value(id, Field::subject), c.serviceSubject);
    EXPECT_EQ(store.events(sid).size(), events.size());
}

std::vector<BothSidesParam> bothSidesParams() {
    std::vector<BothSidesParam> params;
    for (const Service service : {Service::hubspot, Service::zoho, Service::salesforce, Service::monday}) {
        for (const auto& c : bothSidesCases) {
            params.push_back({service, c});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Table, CRMBothSides, ::testing::ValuesIn(bothSidesParams()), [](const auto& info) {
    std::string name = std::string(serviceName(info.param.service)) + "_";
    for (const char* p = info.param.c.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// ---- A create whose answer was lost --------------------------------------------------------

struct LostCreateCase {
    const char* name;
    // Whether the service stored the create whose connection dropped.
    bool stored;
    // Whether another user then made an event with the same subject at another time.
    bool sameSubjectLater;
    // How many events with the subject the service and the store hold after the next run.
    std::size_t copies;
};

const LostCreateCase lostCreateCases[] = {
    {.name = "stored, answer lost", .stored = true, .sameSubjectLater = false, .copies = 1},
    {.name = "stored, answer lost, same subject at another time there",
     .stored = true,
     .sameSubjectLater = true,
     .copies = 2},
    {.name = "never stored, same subject at another time there",
     .stored = false,
     .sameSubjectLater = true,
     .copies = 2},
};

struct LostCreateParam {
    Service service;
    LostCreateCase c;
};

class LostCreate : public test::TwoWaySyncFixture, public ::testing::WithParamInterface<LostCreateParam> {
protected:
    LostCreate()
        : TwoWaySyncFixture(sourceOf(GetParam().service)),
          side(sideOf(GetParam().service, server, engine, sid, clock())) {}

    std::vector<CalendarEvent> kickoffs() {
        std::vector<CalendarEvent> rows;
        for (auto& event : store.events(sid)) {
            if (event.subject == "Kickoff") {
                rows.push_back(std::move(event));
            }
        }
        return rows;
    }

    std::unique_ptr<ServiceSide> side;
};

TEST_P(LostCreate, TheNextRunFindsTheFirstCopyAndNeverTakesAnotherEvent) {
    const auto& c = GetParam().c;
    CalendarEvent event;
    event.sourceId = sid;
    event.calendarRemoteId = side->calendar();
    event.subject = "Kickoff";
    event.start = eventStart();
    event.end = event.start + 1h;
    event.dirty = true;
    event.createDate = tick();
    event.modifiedPC = event.createDate;
    const std::int64_t mine = *store.save(event).autoid;

    side->loseNextCreate(c.stored);
    engine.sync(sid);
    ASSERT_TRUE(lastError()) << "the create's answer never came";
    EXPECT_EQ(side->withSubject("Kickoff").size(), c.stored ? 1u : 0u);
    if (c.sameSubjectLater) {
        tick();
        side->add("Kickoff", eventStart() + 2h);
    }
    runSync();

    const auto there = side->withSubject("Kickoff");
    const auto here = kickoffs();
    EXPECT_EQ(there.size(), c.copies);
    ASSERT_EQ(here.size(), c.copies);
    std::set<std::string> linked;
    for (const auto& row : here) {
        EXPECT_FALSE(row.dirty);
        ASSERT_TRUE(row.externalId);
        linked.insert(*row.externalId);
    }
    EXPECT_EQ(linked, there) << "every copy there has its own row here";
    const auto own = store.event(mine);
    ASSERT_TRUE(own) << "the user's row is the one kept";
    EXPECT_EQ(own->start, eventStart());
    EXPECT_TRUE(own->externalId && there.contains(*own->externalId));

    // Nothing doubles later either.
    runSync();
    EXPECT_EQ(side->withSubject("Kickoff"), there);
    EXPECT_EQ(kickoffs().size(), c.copies);
}

std::vector<LostCreateParam> lostCreateParams() {
    std::vector<LostCreateParam> params;
    for (const Service service :
         {Service::hubspot, Service::zoho, Service::salesforce, Service::monday, Service::kestrune}) {
        for (const auto& c : lostCreateCases) {
            params.push_back({service, c});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Table, LostCreate, ::testing::ValuesIn(lostCreateParams()), [](const auto& info) {
    std::string name = std::string(serviceName(info.param.service)) + "_";
    for (const char* p = info.param.c.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// ---- What an update leaves alone -------------------------------------------------------------

// One service of the table, alone.
template <class Side> class OneService : public test::TwoWaySyncFixture {
protected:
    explicit OneService(Service service)
        : TwoWaySyncFixture(sourceOf(service)), side(server, engine, sid, clock()) {}

    // The bodies of the requests sent with `method`.
    std::vector<Json> sent(const std::string& method) {
        std::vector<Json> bodies;
        for (const auto& request : server.requests()) {
            if (request.method == method) {
                bodies.push_back(Json::parse(request.body));
            }
        }
        return bodies;
    }

    Side side;
};

class HubSpotUpdates : public OneService<HubSpotSide> {
protected:
    HubSpotUpdates() : OneService(Service::hubspot) {}
};

TEST_F(HubSpotUpdates, ATitleEditKeepsTheCallsDurationAndTheHtmlBodies) {
    const Instant start = eventStart();
    const std::string call = side.mock.put("calls", {{"hs_call_title", "Intro"},
                                                     {"hs_call_body", "<p>Ask <b>Ann</b></p>"},
                                                     {"hs_timestamp", HubSpotSide::CRMTime(start)},
                                                     {"hs_call_duration", "600000"}});
    const std::string meeting = side.seed();
    side.mock.put("meetings", {{"hs_meeting_body", "<p>Agenda</p>"}}, meeting);
    runSync();
    editLocally("Intro", [](CalendarEvent& e) { e.subject = "Intro (Ann)"; });
    editLocally("Budget review", [](CalendarEvent& e) { e.subject = "Budget"; });
    runSync();

    const auto calls = side.mock.record("calls", call)->properties;
    EXPECT_EQ(calls["hs_call_title"], "Intro (Ann)");
    EXPECT_EQ(calls["hs_call_duration"], "600000"); // read as a 15-minute slot here
    EXPECT_EQ(calls["hs_call_body"], "<p>Ask <b>Ann</b></p>");
    EXPECT_EQ(side.mock.record("meetings", meeting)->properties["hs_meeting_body"], "<p>Agenda</p>");
    for (const auto& body : sent("PATCH")) {
        EXPECT_EQ(body["properties"].size(), 1u) << body.dump();
    }

    // Moved an hour, the call keeps its length as HubSpot has it.
    editLocally("Intro (Ann)", [](CalendarEvent& e) {
        e.start += 1h;
        e.end += 1h;
    });
    runSync();
    EXPECT_EQ(side.mock.record("calls", call)->properties["hs_timestamp"], HubSpotSide::CRMTime(start + 1h));
    EXPECT_EQ(side.mock.record("calls", call)->properties["hs_call_duration"], "600000");
}

class ZohoUpdates : public OneService<ZohoSide> {
protected:
    ZohoUpdates() : OneService(Service::zoho) {}
};

TEST_F(ZohoUpdates, RenamingAnInboundCallKeepsItsTypeAndDuration) {
    side.mock.put("Calls", {{"id", "C1"},
                            {"Subject", "Call Ann"},
                            {"Call_Type", "Inbound"},
                            {"Call_Start_Time", test::ZohoCrmMockService::zohoTime(eventStart())},
                            {"Call_Duration", "00:30"}});
    runSync();
    editLocally("Call Ann", [](CalendarEvent& e) { e.subject = "Call Ann back"; });
    runSync();
    const auto call = side.mock.record("Calls", "C1");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->at("Subject"), "Call Ann back");
    EXPECT_EQ(call->at("Call_Type"), "Inbound");
    EXPECT_EQ(call->at("Call_Duration"), "00:30"); // a minute long here
    const auto puts = sent("PUT");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["data"][0], (Json{{"id", "C1"}, {"Subject", "Call Ann back"}}));
}

class SalesforceUpdates : public OneService<SalesforceSide> {
protected:
    SalesforceUpdates() : OneService(Service::salesforce) {}
};

TEST_F(SalesforceUpdates, APatchNamesOnlyTheChangedFields) {
    side.seed();
    runSync();
    editLocally("Budget review", [](CalendarEvent& e) { e.alarmMins = 10; });
    runSync();
    const auto patches = sent("PATCH");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0], (Json{{"IsReminderSet", true},
                                {"ReminderDateTime", SalesforceConnector::soqlDate(eventStart() - 10min)}}));
}

class MondayUpdates : public OneService<MondaySide> {
protected:
    MondayUpdates() : OneService(Service::monday) {}
};

TEST_F(MondayUpdates, AChangeWritesOnlyTheChangedColumnsAndAGoneItemIsReportedDeleted) {
    const std::string id = side.seed();
    runSync();
    editLocally("Budget review", [](CalendarEvent& e) { e.subject = "Budget"; });
    runSync();
    editLocally("Budget", [](CalendarEvent& e) { e.note = "Bring numbers"; });
    runSync();
    std::vector<std::string> mutations;
    for (const auto& body : sent("POST")) {
        const std::string document = body["query"];
        if (document.starts_with("mutation")) {
            mutations.push_back(document.find("change_multiple_column_values") != std::string::npos
                                    ? body["variables"]["v"].get<std::string>()
                                    : "rename to " + body["variables"]["n"].get<std::string>());
        }
    }
    EXPECT_EQ(mutations, (std::vector<std::string>{"rename to Budget", R"({"long1":{"text":"Bring numbers"}})"}));

    // An item deleted between the pull and the push.
    auto event = *bySubject("Budget");
    event.subject = "Budget (final)";
    side.remove(id);
    MondayConnector connector("tok-1", ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live},
                              MondayConnector::Options{.endpoint = side.mock.endpoint()});
    const auto base = *bySubject("Budget");
    const auto results = connector.push({event}, {}, [&](std::int64_t) { return std::optional(base); });
    EXPECT_EQ(results, (std::vector<PushResult>{{event.id(), std::nullopt, std::nullopt, true, std::nullopt}}));
}

} // namespace
} // namespace harbinet
