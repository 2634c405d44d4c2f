// Every HTTP connector, through the real engine, transport and a temporary store, against its
// service misbehaving once: a table of connectors × faults × the moment of the run the fault
// hits. The store holds clean, locally edited, locally deleted and new events, and the
// service has changes of its own waiting over two pages. For every cell the faulty run loses
// and doubles nothing (a failed pull purges nothing), leaves a last error that is a plain
// sentence naming the service, waits only as the service asked and not at all once the
// application quits; and one clean run after it brings both sides to the state a run without
// the fault reaches. Answers that are not of the kind asked for (garbage, the wrong JSON type,
// JSON nested far deeper than the reader allows) must end the run with that error: taken as
// an empty answer they read as "nothing there", and a deep one used to crash the program. A
// refusal in the service's own words reaches the user as one line, with every secret the
// connector holds hidden even from a service that echoes them all.
#include "Platform/StopSignal.h"
#include "Records/Source.h"
#include "ServiceDoubles.h"
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"
#include "Util/OutsideJson.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::test {
namespace {

using Moment = FaultGate::Moment;
using namespace std::chrono_literals;

// A text no error may carry: the faults' bodies hold it.
constexpr const char* bodyMarker = "trace-7f3a9c";
// The time-out of every request of the faulty run: short, so a server that never answers
// costs little. The other runs keep the connectors' own, so a slow machine fails no cell.
constexpr Milliseconds shortTimeout{2'000};

// ---- The connectors ------------------------------------------------------------------------

struct Connector {
    const char* name;
    DoubleFactory make;
};

const Connector connectors[] = {
    {"Google", googleDouble}, {"Microsoft", graphDouble},       {"HubSpot", hubSpotDouble},
    {"Zoho", zohoDouble},     {"Salesforce", salesforceDouble}, {"Monday", mondayDouble},
    {"Act", actDouble},       {"Kestrune", kestruneDouble},
};

// ---- The faults ----------------------------------------------------------------------------

enum class Applies { always, withWaits, withGone, onPull };
// What the fault's answer says for people: nothing of use, the service's message, or an echo
// of the request and of every secret the connector holds.
enum class Says { nothing, message, echo };

struct Fault {
    const char* name;
    std::function<ScriptedReply()> reply{};
    // Instead of `reply`: the service's own refusal, built for the request it answers.
    std::function<ScriptedReply(const ServiceDouble&, const RecordedRequest&)> refusal{};
    Says says = Says::nothing;
    int times = 1;
    Applies applies = Applies::always;
    bool replaysPage = false;
    std::optional<Milliseconds> expectedWait{}; // a wait the session must have asked for
    bool quits = false;                         // the application quits during the wait
    bool refused = false;                       // the run must end with the service's error
    bool wellFormedObject = false;              // the answer is a JSON object of no harm
};

ScriptedReply status(int code, HttpHeaders extra = {}) {
    ScriptedReply reply = ScriptedReply::json(std::string(R"({"error": {"message": "failure )") + bodyMarker +
                                                  R"( at https://service.example/internal"}})",
                                              code);
    for (auto& header : extra) {
        reply.headers.push_back(std::move(header));
    }
    return reply;
}

const std::string wellFormedBody =
    std::string(R"({"items": [], "data": [], "value": [], "records": [], "note": ")") + bodyMarker + R"("})";

// `depth` arrays (or objects, or both by turns) inside each other: "[[[...]]]".
std::string nested(std::size_t depth, bool arrays, bool objects) {
    std::string open;
    std::string close;
    for (std::size_t level = 0; level < depth; ++level) {
        const bool array = arrays && (!objects || level % 2 == 0);
        open += array ? "[" : R"({"k":)";
        close += array ? "]" : "}";
    }
    return open + "1" + close;
}

// A body every connector reads as its kind of answer (a page, a save's answer, a token
// answer), with `value` under a member none of them looks at, beside the lists they read.
ScriptedReply carrying(const std::string& value) {
    return ScriptedReply::json(std::string(R"({"note": ")") + bodyMarker + R"(", "deep": )" + value +
                               R"(, "items": [], "data": [], "value": [], "records": [], "results": []})");
}

// Every list a connector reads, `count` empty objects long, in one answer.
ScriptedReply wideLists(std::size_t count) {
    std::string list = "[{}";
    for (std::size_t i = 1; i < count; ++i) {
        list += ",{}";
    }
    list += "]";
    std::string body = "{";
    for (const char* name : {"items", "data", "value", "records", "results", "Calendar", "Category"}) {
        body += std::string(body.size() > 1 ? "," : "") + "\"" + name + "\": " + list;
    }
    return ScriptedReply::json(body + "}");
}

// Far deeper than the reader allows and deep enough that a recursive copy or comparison of the
// parsed value overflows a thread's stack.
constexpr std::size_t hostileDepth = 130'000;

ScriptedReply neverAnswers() {
    ScriptedReply reply = ScriptedReply::json(wellFormedBody);
    reply.delay = 4 * shortTimeout;
    return reply;
}

// A refusal's message over two lines with a help address, and the line the user reads.
constexpr const char* serviceWords =
    "No such column 'Foo' on entity 'Event'.\r\n\tSee https://help.service.example/e#foo";
constexpr const char* shownWords = "No such column 'Foo' on entity 'Event'. See [hidden]";

// A service that repeats what it was sent, and more: every secret the connector holds (as it
// is, form-encoded and as a JSON member), the request's headers (its credentials among them),
// then its address and body.
std::string echoOf(const ServiceDouble& service, const RecordedRequest& request) {
    std::string text = "Refused";
    for (const auto& secret : service.secrets()) {
        text += " " + secret + " " + urlEncoding::formValue(secret) + " {\"value\": \"" + secret + "\"}";
    }
    for (const auto& [name, value] : request.headers) {
        if (name != "Host" && name != "Accept" && name != "User-Agent") {
            text += "\r\n" + name + ": " + value;
        }
    }
    text += "\r\n" + request.method + " http://127.0.0.1" + request.path +
            (request.query.empty() ? "" : "?" + request.query) + "\r\n";
    return text + "\r\n" + request.body;
}

const Fault faults[] = {
    {.name = "Status500", .reply = [] { return status(500); }},
    // Three in a row outlast a session's retries.
    {.name = "Status503Thrice", .reply = [] { return status(503); }, .times = 3},
    {.name = "Status429",
     .reply = [] { return status(429); },
     .applies = Applies::withWaits,
     .expectedWait = OAuthSession::defaultRetryWait},
    {.name = "Status429RetryAfter",
     .reply =
         [] {
             return status(429, {{"Retry-After", "7"}});
         },
     .applies = Applies::withWaits,
     .expectedWait = 7s},
    {.name = "Status429RetryAfterTooLong",
     .reply =
         [] {
             return status(429, {{"Retry-After", "120"}});
         },
     .applies = Applies::withWaits,
     .expectedWait = OAuthSession::longestRetryWait},
    {.name = "Status429Quit",
     .reply =
         [] {
             return status(429, {{"Retry-After", "30"}});
         },
     .applies = Applies::withWaits,
     .expectedWait = 30s,
     .quits = true},
    {.name = "Status401", .reply = [] { return status(401); }},
    {.name = "Status401Twice", .reply = [] { return status(401); }, .times = 2},
    {.name = "Status410", .reply = [] { return status(410); }, .applies = Applies::withGone},
    {.name = "NotJson",
     .reply =
         [] {
             return ScriptedReply{200,
                                  {{"Content-Type", "text/html"}},
                                  std::string("<html>") + bodyMarker + "</html>",
                                  {},
                                  false,
                                  {}};
         },
     .refused = true},
    {.name = "WrongShapeArray",
     .reply = [] { return ScriptedReply::json(R"(["unexpected", ")" + std::string(bodyMarker) + R"("])"); },
     .refused = true},
    {.name = "DeepArrays",
     .reply = [] { return carrying(nested(hostileDepth, true, false)); },
     .refused = true},
    {.name = "DeepObjects",
     .reply = [] { return carrying(nested(hostileDepth, false, true)); },
     .refused = true},
    {.name = "DeepMixed",
     .reply = [] { return carrying(nested(hostileDepth, true, true)); },
     .refused = true},
    // The whole body nests one level more than the reader allows, or exactly as much.
    {.name = "OverTheDepthCap",
     .reply = [] { return carrying(nested(outsideJson::maxDepth, true, true)); },
     .refused = true},
    {.name = "AtTheDepthCap",
     .reply = [] { return carrying(nested(outsideJson::maxDepth - 1, true, true)); },
     .wellFormedObject = true},
    {.name = "WideLists", .reply = [] { return wideLists(80'000); }, .wellFormedObject = true},
    {.name = "WrongShapeObject",
     .reply = [] { return ScriptedReply::json(std::string(R"({"unexpected": ")") + bodyMarker + R"("})"); },
     .wellFormedObject = true},
    {.name = "CutOff",
     .reply = [] { return ScriptedReply::cutOff(wellFormedBody, wellFormedBody.size() / 2); }},
    {.name = "ConnectionDropped", .reply = [] { return ScriptedReply::cutOff(wellFormedBody, 0); }},
    {.name = "NeverAnswers", .reply = neverAnswers},
    {.name = "RefusedInItsOwnWords",
     .refusal = [](const ServiceDouble& service,
                   const RecordedRequest&) { return service.refusal(400, serviceWords); },
     .says = Says::message},
    {.name = "RefusedEchoingEverySecret",
     .refusal = [](const ServiceDouble& service,
                   const RecordedRequest& request) { return service.refusal(400, echoOf(service, request)); },
     .says = Says::echo},
    {.name = "RepeatedCursor",
     .reply = [] { return ScriptedReply::json("{}"); },
     .applies = Applies::onPull,
     .replaysPage = true},
};

const Moment moments[] = {Moment::firstRequest, Moment::midPull, Moment::midPush};

const char* momentName(Moment moment) {
    switch (moment) {
    case Moment::firstRequest:
        return "AtFirstRequest";
    case Moment::midPull:
        return "MidPull";
    case Moment::midPush:
        return "MidPush";
    }
    return "";
}

struct Cell {
    const Connector* connector;
    const Fault* fault;
    Moment moment;
};

std::vector<Cell> cells() {
    std::vector<Cell> all;
    for (const auto& connector : connectors) {
        for (const auto& fault : faults) {
            for (const auto moment : moments) {
                if (fault.applies == Applies::onPull && moment != Moment::midPull) {
                    continue;
                }
                all.push_back(Cell{&connector, &fault, moment});
            }
        }
    }
    return all;
}

// ---- The suite -----------------------------------------------------------------------------

const std::string sid = "s1";
// Both sides once a clean run has followed the faulty one.
const std::vector<std::string> settled{"Alpha (edited)", "Delta", "Epsilon", "Gamma (moved)", "Local"};

class FaultTable : public ::testing::TestWithParam<Cell> {
protected:
    FaultTable() : store(dir.file("harbinet.db")), engine(store), gate(server) {
        const DoubleSetup setup{server,
                                gate,
                                [this](HttpRequest request) {
                                    if (faultArmed) {
                                        request.timeout = shortTimeout;
                                    }
                                    return HTTP::live(request);
                                },
                                [this](Milliseconds wait) { return recordWait(wait); },
                                secrets,
                                sid};
        service = GetParam().connector->make(setup);
        store.saveSource(Source(sid, service->kind(), service->service(), "", true, 15));
        engine.registerConnector(service->connector(), sid);
    }

    bool recordWait(Milliseconds wait) {
        {
            std::lock_guard lock(waitsMutex);
            waits.push_back(wait);
        }
        // Only a quitting application really waits, and its wait must end at once.
        return quit.stopped() ? quit.sleepFor(wait) : true;
    }

    std::optional<std::string> lastError() { return store.source(sid)->lastError; }

    // The subjects of the source's events that are not deleted, sorted, repeats kept.
    std::vector<std::string> liveSubjects() {
        std::vector<std::string> subjects;
        for (const auto& event : store.events(sid)) {
            subjects.push_back(event.subject);
        }
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }

    // Every row of the source with the fields a sync writes.
    std::vector<std::string> snapshot() {
        std::vector<std::string> rows;
        for (const auto& event : store.events(sid, true)) {
            rows.push_back(event.subject + "|" + event.externalId.value_or("-") + "|" +
                           event.etag.value_or("-") + "|" + (event.dirty ? "dirty" : "clean") + "|" +
                           (event.deleted ? "deleted" : "live"));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::optional<CalendarEvent> row(const std::string& subject) {
        for (auto& event : store.events(sid, true)) {
            if (event.subject == subject) {
                return event;
            }
        }
        return std::nullopt;
    }

    static bool has(const std::vector<std::string>& subjects, const std::string& subject) {
        return std::find(subjects.begin(), subjects.end(), subject) != subjects.end();
    }

    // Clean, edited, deleted and new events locally; a change and two new events at the
    // service, so the next pull reads two pages and the push sends three requests.
    void prepare() {
        service->add("Alpha", 1);
        service->add("Beta", 2);
        service->add("Gamma", 3);
        engine.sync(sid);
        ASSERT_EQ(lastError(), std::nullopt) << *lastError();
        ASSERT_EQ(liveSubjects(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

        auto alpha = *row("Alpha");
        alpha.subject = "Alpha (edited)";
        alpha.dirty = true;
        alpha.modifiedPC = currentInstant();
        store.save(alpha);
        store.softDelete(row("Beta")->id());
        auto local = service->localEvent("Local", 4);
        local.sourceId = sid;
        local.dirty = true;
        local.modifiedPC = currentInstant();
        store.save(local);

        service->rename("Gamma", "Gamma (moved)");
        service->add("Delta", 5);
        service->add("Epsilon", 6);
    }

    // A secret is in the text: a short one only as a word of its own.
    static bool carries(const std::string& text, const std::string& secret) {
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
            const auto end = at + secret.size();
            const bool wordBefore = at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]));
            const bool wordAfter = end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]));
            if (secret.size() >= 4 || (!wordBefore && !wordAfter)) {
                return true;
            }
        }
        return false;
    }

    // The service's own text made safe: one line of bounded length, no secret, no address.
    void expectServiceText(const std::string& text, Says says) {
        EXPECT_NE(text.find(service->service()), std::string::npos) << "no service name: " << text;
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 0 && c < 0x20; }))
            << "not one line: " << text;
        EXPECT_LE(text.size(), 400u) << text;
        for (const std::string& secret : service->secrets()) {
            EXPECT_FALSE(carries(text, secret)) << "carries " << secret << ": " << text;
        }
        for (const char* other : {bodyMarker, "http", "127.0.0.1", firstAccessToken, renewedAccessToken}) {
            EXPECT_EQ(text.find(other), std::string::npos) << "carries " << other << ": " << text;
        }
        if (says == Says::message && service->showsServiceMessage()) {
            EXPECT_NE(text.find(shownWords), std::string::npos) << text;
        }
    }

    void expectPlainError(const std::string& text) {
        EXPECT_NE(text.find(service->service()), std::string::npos) << "no service name: " << text;
        for (const char* secret : {bodyMarker, "http", "127.0.0.1", firstAccessToken, renewedAccessToken,
                                   storedRefreshToken, "{", "<"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << "carries " << secret << ": " << text;
        }
    }

    // Nothing the user did is lost and nothing is doubled, whatever the faulty run got done.
    void expectNothingLostOrDoubled() {
        const auto local = liveSubjects();
        const auto remote = service->subjects();
        EXPECT_TRUE(std::adjacent_find(local.begin(), local.end()) == local.end())
            << ::testing::PrintToString(local);
        EXPECT_TRUE(std::adjacent_find(remote.begin(), remote.end()) == remote.end())
            << ::testing::PrintToString(remote);
        EXPECT_FALSE(has(local, "Alpha"));
        EXPECT_FALSE(has(local, "Beta"));
        for (const char* subject : {"Alpha (edited)", "Local"}) {
            const auto event = row(subject);
            ASSERT_TRUE(event) << subject << " lost";
            EXPECT_TRUE(event->dirty || has(remote, subject)) << subject << " neither pending nor sent";
        }
        EXPECT_TRUE(row("Beta") || !has(remote, "Beta")) << "the deletion of Beta is lost";
        // A failed pull, or a pull of part of the changes, never removes a clean event.
        EXPECT_TRUE(has(local, "Gamma") || has(local, "Gamma (moved)")) << ::testing::PrintToString(local);
    }

    void expectSettled() {
        EXPECT_EQ(lastError(), std::nullopt) << *lastError();
        EXPECT_EQ(liveSubjects(), settled);
        EXPECT_EQ(service->subjects(), settled);
        for (const auto& event : store.events(sid, true)) {
            EXPECT_FALSE(event.dirty) << event.subject;
            EXPECT_FALSE(event.deleted) << event.subject;
            EXPECT_TRUE(event.externalId) << event.subject;
        }
    }

    TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    MockHttpServer server;
    FaultGate gate;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<ServiceDouble> service;
    StopSignal quit;
    std::atomic<bool> faultArmed{false};
    std::mutex waitsMutex;
    std::vector<Milliseconds> waits;
};

TEST_P(FaultTable, NothingLostAndTheNextSyncRecovers) {
    const Fault& fault = *GetParam().fault;
    if ((fault.applies == Applies::withWaits && !service->retriesWithWaits()) ||
        (fault.applies == Applies::withGone && !service->usesGone())) {
        GTEST_SKIP() << service->service() << " has no such answer";
    }
    if (fault.applies == Applies::withGone && GetParam().moment == Moment::midPush) {
        // To a write, 410 is no fault: it says the event was deleted there, which the
        // both-sides tables of those services cover.
        GTEST_SKIP() << "410 to a write means the event is gone";
    }
    if (fault.wellFormedObject && GetParam().moment == Moment::midPush && service->takesAnyObjectAsSaved()) {
        GTEST_SKIP() << service->service() << " takes any object answering a change as saved";
    }
    prepare();
    if (HasFatalFailure()) {
        return;
    }
    const auto before = snapshot();

    const auto reply = [&fault, this](const RecordedRequest& request) {
        return fault.refusal ? fault.refusal(*service, request) : fault.reply();
    };
    gate.arm(GetParam().moment, FaultGate::Injection{reply, fault.times, fault.replaysPage});
    faultArmed = true;
    if (fault.quits) {
        quit.stop();
    }
    engine.sync(sid);
    gate.disarm();
    faultArmed = false;
    ASSERT_TRUE(gate.fired()) << "the run never reached the moment";

    if (fault.quits) {
        // The wait ended the run at once: nothing more was asked or written.
        EXPECT_EQ(gate.requestsAfterFault(), 0u);
        EXPECT_EQ(lastError(), std::nullopt);
        if (GetParam().moment == Moment::firstRequest) {
            EXPECT_EQ(snapshot(), before);
        }
    } else if (fault.says != Says::nothing) {
        const auto error = lastError();
        ASSERT_TRUE(error) << "a refusal was taken as success";
        expectServiceText(*error, fault.says);
    } else if (const auto error = lastError()) {
        expectPlainError(*error);
    } else {
        // A page of a pull is read by every connector; taken as empty, it would read as "no changes".
        EXPECT_FALSE(fault.refused && GetParam().moment == Moment::midPull)
            << "the page was taken without a word";
    }
    expectNothingLostOrDoubled();
    {
        std::lock_guard lock(waitsMutex);
        for (const auto wait : waits) {
            EXPECT_LE(wait, OAuthSession::longestRetryWait);
        }
        if (fault.expectedWait) {
            EXPECT_NE(std::find(waits.begin(), waits.end(), *fault.expectedWait), waits.end());
        }
    }

    engine.sync(sid);
    expectSettled();
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    return std::string(info.param.connector->name) + "_" + info.param.fault->name + "_" +
           momentName(info.param.moment);
}

INSTANTIATE_TEST_SUITE_P(Connectors, FaultTable, ::testing::ValuesIn(cells()), cellName);

} // namespace
} // namespace harbinet::test
