// HubSpot's sign-in through our sync service's helper page.
//
// The helper completes HubSpot's authorization for a state value that only this sign-in knows
// and keeps the token answer under it until we fetch it; so the state comes from the secure
// random source, the helper must be reached over https, and the helper is asked to forget
// the answer only once the tokens are safely stored (a failed sign-in leaves nothing for it to
// forget that we could use). Neither the tokens nor the helper's answers are ever logged.
#include "Platform/StopSignal.h"
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncLog.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/OAuth/ParsedUrl.h"
#include "Util/DecimalText.h"
#include "Util/JsonField.h"
#include "Util/OutsideJson.h"
#include "Util/RandomUuid.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace harbinet {
namespace {

using Json = nlohmann::json;

// https, or plain http to a loopback literal (test servers), with no query or fragment of its
// own for ours to collide with.
bool acceptableHelperPage(const std::string& address) {
    const auto parsed = ParsedUrl::parse(address);
    if (!parsed || !parsed->query.empty() || !parsed->fragment.empty() ||
        address.find_first_of("?#") != std::string::npos) {
        return false;
    }
    return parsed->scheme == "https" ||
           (parsed->scheme == "http" && (parsed->host == "127.0.0.1" || parsed->host == "[::1]"));
}

std::string newState() {
    std::string uuid;
    try {
        uuid = randomUuid();
    } catch (const std::runtime_error&) {
        throw SyncError::unauthorized("Sign-in couldn't start: the system's secure random source failed.");
    }
    std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "qmhub-" + uuid;
}

HttpRequest helperRequest(const std::string& address) {
    HttpRequest request;
    request.method = "GET";
    request.url = address;
    request.timeout = HubSpotConnector::helperRequestTimeout;
    return request;
}

// The token answer of a poll, or none while the helper has nothing for us yet. `redactor` knows
// this sign-in's secrets, for the text of a refusal.
std::optional<Json> tokenAnswer(const HttpResponse& response, Redactor redactor) {
    if (response.status != 200 || response.body.empty()) {
        return std::nullopt;
    }
    // The helper may show a page of its own while HubSpot's answer is on its way.
    std::optional<Json> parsed = outsideJson::parse(response.body);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    Json answer = std::move(*parsed);
    // An error wins over a token in the same answer.
    if (const auto error = jsonField<std::string>(answer, "error")) {
        // The helper's text may repeat the tokens of this very answer.
        redactor.secret(jsonField<std::string>(answer, "access_token").value_or(""))
            .secret(jsonField<std::string>(answer, "refresh_token").value_or(""));
        const std::string said =
            redactor.line(jsonField<std::string>(answer, "error_description").value_or(*error));
        throw SyncError::unauthorized("HubSpot sign-in failed" + (said.empty() ? "." : ": " + said));
    }
    if (!jsonField<std::string>(answer, "access_token")) {
        return std::nullopt;
    }
    return answer;
}

} // namespace

void HubSpotConnector::signIn(OAuthSession& oauth, const HttpTransport& transport, const Opener& open,
                              Milliseconds timeout, Milliseconds poll) {
    signIn(oauth, transport, open, timeout, poll, SignInOptions{});
}

void HubSpotConnector::signIn(OAuthSession& oauth, const HttpTransport& transport, const Opener& open,
                              Milliseconds timeout, Milliseconds poll, const SignInOptions& options) {
    if (!acceptableHelperPage(options.helperPage)) {
        throw SyncError::notConfigured(
            "HubSpot sign-in isn't set up in this build (the helper page must be https).");
    }
    const Clock clock = options.clock ? options.clock : Clock(currentInstant);
    const Sleeper sleeper =
        options.sleeper ? options.sleeper
                        : Sleeper([](Milliseconds wait) { return StopSignal::application().sleepFor(wait); });

    const std::string state = urlEncoding::queryComponent(newState());
    const auto address = [&](const char* action) {
        return options.helperPage + "?action=" + action + "&state=" + state;
    };
    open(address("add"));

    const Instant deadline = clock() + timeout;
    for (;;) {
        if (clock() >= deadline) {
            syncLog::logger()->info("HubSpot sign-in of source {} timed out", oauth.key());
            throw SyncError::unauthorized("HubSpot sign-in timed out.");
        }
        if (!sleeper(poll)) {
            throw SyncStopped(SyncStopped::Reason::cancelled);
        }
        const auto answer =
            tokenAnswer(transport(helperRequest(address("get"))), oauth.redactor().secret(state));
        if (!answer) {
            continue;
        }
        const std::string lifetimeText = CRM::text(*answer, "expires_in");
        oauth.store(answer->at("access_token").get<std::string>(),
                    jsonField<std::string>(*answer, "refresh_token"),
                    parseDecimalInt64(lifetimeText).value_or(defaultTokenLifetime));
        syncLog::logger()->info("HubSpot sign-in of source {} succeeded", oauth.key());
        try {
            transport(helperRequest(address("del")));
        } catch (const std::exception&) {
            // The tokens are stored; the helper forgets its copy on its own schedule.
        }
        return;
    }
}

} // namespace harbinet
