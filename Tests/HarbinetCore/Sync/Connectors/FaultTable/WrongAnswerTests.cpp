// Answers that are not the service's, through the real engine, transport and a temporary
// store: a well-formed JSON object without the list the service always sends (a calendar list,
// a category list, a page of records or of deleted records), and a redirect of an API request
// to another site, which answers with lists of none. Read as "nothing there", the first drops
// the source's calendars or moves the saved point past changes never read, and the second
// takes another site's answer for the service's data. For each connector and list the run
// must end with a plain error, keep the calendars and the saved points, and never reach the
// other site; the next good run brings the change the bad one would have hidden.
#include "Records/Source.h"
#include "ServiceDoubles.h"
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbinet::test {
namespace {

using Role = FaultGate::Role;

// What the other site answers to anything: every list a connector reads, empty.
constexpr const char* emptyLists = R"({"items": [], "value": [], "data": [], "results": []})";

enum class Wrong { answer, redirect };

struct Cell {
    const char* name;
    DoubleFactory make;
    FaultGate::Picker picks;
    Wrong wrong = Wrong::answer;
    const char* body = "{}"; // the answer of Wrong::answer
};

FaultGate::Picker the(Role wanted) {
    return [wanted](Role seen, const RecordedRequest&) { return seen == wanted; };
}

FaultGate::Picker pathEndingIn(std::string end) {
    return
        [end = std::move(end)](Role, const RecordedRequest& request) { return request.path.ends_with(end); };
}

const Cell cells[] = {
    {.name = "GoogleCalendarList", .make = googleDouble, .picks = the(Role::calendars)},
    {.name = "GoogleCalendarListElsewhere",
     .make = googleDouble,
     .picks = the(Role::calendars),
     .wrong = Wrong::redirect},
    {.name = "GoogleEventsElsewhere",
     .make = googleDouble,
     .picks = the(Role::firstPage),
     .wrong = Wrong::redirect},
    {.name = "GraphCalendarList", .make = graphDouble, .picks = the(Role::calendars)},
    {.name = "GraphCategoryList", .make = graphDouble, .picks = pathEndingIn("/masterCategories")},
    {.name = "GraphCalendarListElsewhere",
     .make = graphDouble,
     .picks = the(Role::calendars),
     .wrong = Wrong::redirect},
    {.name = "GraphDeltaElsewhere",
     .make = graphDouble,
     .picks = the(Role::firstPage),
     .wrong = Wrong::redirect},
    {.name = "HubSpotRecords", .make = hubSpotDouble, .picks = the(Role::firstPage)},
    {.name = "HubSpotRecordsElsewhere",
     .make = hubSpotDouble,
     .picks = the(Role::firstPage),
     .wrong = Wrong::redirect},
    {.name = "ZohoRecords", .make = zohoDouble, .picks = the(Role::firstPage)},
    {.name = "ZohoRecordsDataNotAList",
     .make = zohoDouble,
     .picks = the(Role::firstPage),
     .body = R"({"data": 7})"},
    {.name = "ZohoDeletedRecords", .make = zohoDouble, .picks = pathEndingIn("/deleted")},
    {.name = "ZohoRecordsElsewhere",
     .make = zohoDouble,
     .picks = the(Role::firstPage),
     .wrong = Wrong::redirect},
};

const std::string sid = "s1";

class WrongAnswers : public ::testing::TestWithParam<Cell> {
protected:
    WrongAnswers() : store(dir.file("harbinet.db")), engine(store), gate(server) {
        const DoubleSetup setup{server, gate, HTTP::live, [](Milliseconds) { return true; }, secrets, sid};
        service = GetParam().make(setup);
        store.saveSource(Source(sid, service->kind(), service->service(), "", true, 15));
        engine.registerConnector(service->connector(), sid);
        elsewhere.on("*", ".*", ScriptedReply::json(emptyLists));
    }

    ScriptedReply wrongReply(const RecordedRequest& request) const {
        if (GetParam().wrong == Wrong::answer) {
            return ScriptedReply::json(GetParam().body);
        }
        const std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
        return ScriptedReply{302, {{"Location", elsewhere.url(target)}}, "", {}, false, {}};
    }

    std::vector<std::string> liveSubjects() {
        std::vector<std::string> subjects;
        for (const auto& event : store.events(sid)) {
            subjects.push_back(event.subject);
        }
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }

    TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    MockHttpServer server;
    MockHttpServer elsewhere; // another port of the loopback is another origin
    FaultGate gate;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<ServiceDouble> service;
};

TEST_P(WrongAnswers, FailTheRunAndHideNoChange) {
    service->add("Alpha", 1);
    engine.sync(sid);
    ASSERT_EQ(store.source(sid)->lastError, std::nullopt) << *store.source(sid)->lastError;
    const auto calendars = store.calendars(sid);
    const auto savedPoints = store.source(sid)->syncState;
    ASSERT_FALSE(calendars.empty());
    // A change at the service that the run with the wrong answer must not hide.
    service->add("Beta", 2);

    gate.arm(GetParam().picks,
             FaultGate::Injection{[this](const RecordedRequest& r) { return wrongReply(r); }});
    engine.sync(sid);
    gate.disarm();
    ASSERT_TRUE(gate.fired()) << "the run never asked for that list";

    const auto error = store.source(sid)->lastError;
    ASSERT_TRUE(error) << "the wrong answer was taken as the service's";
    EXPECT_NE(error->find(service->service()), std::string::npos) << *error;
    EXPECT_NE(error->find(GetParam().wrong == Wrong::answer ? "couldn't read" : "another site"),
              std::string::npos)
        << *error;
    EXPECT_EQ(elsewhere.requestCount(), 0u);
    EXPECT_EQ(store.calendars(sid), calendars);
    EXPECT_EQ(store.source(sid)->syncState, savedPoints);
    EXPECT_EQ(liveSubjects(), (std::vector<std::string>{"Alpha"}));

    engine.sync(sid);
    EXPECT_EQ(store.source(sid)->lastError, std::nullopt) << *store.source(sid)->lastError;
    EXPECT_EQ(liveSubjects(), (std::vector<std::string>{"Alpha", "Beta"}));
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Connectors, WrongAnswers, ::testing::ValuesIn(cells), cellName);

} // namespace
} // namespace harbinet::test
