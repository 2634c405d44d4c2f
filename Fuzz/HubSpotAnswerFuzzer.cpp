// Reads arbitrary bytes as every HubSpot answer: as the pages of a first pull and of a pull of
// changes (list, search and archive pages; a cursor leads back to the same bytes, which the
// paging guard must stop), as the answer to a created record, and as the sign-in helper's
// token answer. Any crash, sanitizer report or broken invariant (a change without an external
// id, an event that ends before it starts) is a finding.
#include "Secrets/MemorySecretStore.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/OAuth/OAuthSession.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <spdlog/spdlog.h>
#include <string>

using namespace harbinet;

namespace {

void checkPull(HubSpotConnector& connector, const CalendarConnector::SyncState& state) {
    std::vector<SourceCalendar> included(2);
    included[0].remoteId = "meetings";
    included[1].remoteId = "calls";
    PullResult result;
    try {
        result = connector.pull(state, included);
    } catch (const std::exception&) {
        return; // a refused answer or a paging loop: both end the pull with an error
    }
    for (const auto& change : result.changes) {
        if (!change.event.externalId || change.event.externalId->empty()) {
            std::abort();
        }
        if (!change.deleted && change.event.end < change.event.start) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off); // refusals and time-outs are logged; the log is not under test
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const HttpTransport transport = [&body](const HttpRequest&) { return HttpResponse{200, {}, body, ""}; };
    auto secrets = std::make_shared<MemorySecretStore>();
    auto session = std::make_shared<OAuthSession>(OAuthConfig::hubspot("cid", "secret", "https://r.test"),
                                                  secrets, "hs1", transport);
    session->store("token", "refresh", 3600);
    HubSpotConnector connector(session, ConnectorEnvironment{.zone = Calendar::utc(), .transport = transport},
                               HubSpotConnector::Options{.apiHost = "https://api.test"});

    checkPull(connector, {});
    checkPull(connector, {{"since.meetings", "1714557600000"}, {"since.calls", "0"}});

    CalendarEvent event("Fuzz", Instant{}, Instant{}, false);
    connector.push({event}, {});

    HubSpotConnector::SignInOptions signIn;
    Instant now{};
    signIn.clock = [&now] { return now; };
    signIn.sleeper = [&now](Milliseconds wait) {
        now += wait;
        return true;
    };
    // Two polls on a clock that moves only when the sign-in waits: an answer without tokens is
    // polled again once, then the sign-in times out.
    try {
        HubSpotConnector::signIn(
            *session, transport, [](const std::string&) {}, Milliseconds{2}, Milliseconds{1}, signIn);
    } catch (const std::exception&) {
        // a refusal or the time-out
    }
    return 0;
}
