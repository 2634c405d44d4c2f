// The service probes. See SelfTestProbes.h.
#include "Program/Modes/SelfTestProbes.h"

#include "Sync/Connectors/Kestrune/KestruneAuth.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/ParsedUrl.h"
#include "Util/UrlEncoding.h"

#include <QString>
#include <array>
#include <chrono>
#include <exception>

namespace harbinet::selfTestProbes {
namespace {

constexpr const char* kArea = "Services";
// RFC 7636's example challenge: the probe never exchanges a code, so no verifier is kept.
constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
// An address that belongs to no account, and a password that is nobody's.
constexpr const char* kDummyAccount = "selftest@invalid.example";
constexpr const char* kWrongPassword = "not-a-password";

std::string repairedUtf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// The first `count` characters (not bytes) of a UTF-8 text.
std::string firstCharacters(const std::string& text, qsizetype count) {
    return QString::fromStdString(text).left(count).toStdString();
}

// The address without its query and fragment: a sign-in redirect carries its code (or, in the
// implicit grant, its token) there, and the report is a file anyone may be sent.
std::string withoutQuery(const std::string& address) {
    return address.substr(0, address.find_first_of("?#"));
}

std::string hostOf(const std::string& address) {
    const auto parsed = ParsedUrl::parse(address);
    return parsed ? parsed->host : std::string();
}

void probeGoogle(SelfTestReport& report, const Settings& settings, const HttpTransport& transport) {
    const std::string address = authorizeURL(settings.google, googleRedirect);
    const Answer answer = get(transport, address, false);
    const std::string location = answer.location.value_or("");
    const std::string host = hostOf(settings.google.authorizeURL);
    const bool ok = answer.status == 302 && !host.empty() && location.find(host) != std::string::npos &&
                    location.find("error") == std::string::npos &&
                    answer.body.find("redirect_uri_mismatch") == std::string::npos;
    std::string detail = outcome(answer, address);
    if (!location.empty()) {
        detail += " \u2192 " + firstCharacters(withoutQuery(location), 60);
    } else if (answer.status != 0) {
        detail += ", not the redirect to the sign-in page that was expected";
    }
    if (answer.body.find("redirect_uri_mismatch") != std::string::npos) {
        detail += " (redirect_uri_mismatch)";
    }
    report.check(kArea, "Google accepts the sign-in request", ok, detail);
}

void probeMicrosoft(SelfTestReport& report, const Settings& settings, const HttpTransport& transport) {
    const Answer answer =
        get(transport, authorizeURL(settings.microsoft, settings.microsoft.redirectURI), true);
    static constexpr std::array<const char*, 4> kCodes{"AADSTS50011", "AADSTS700016", "AADSTS90014",
                                                       "AADSTS50194"};
    for (const char* code : kCodes) {
        if (answer.body.find(code) != std::string::npos) {
            report.check(kArea, "Microsoft accepts the sign-in request", false, code);
            return;
        }
    }
    report.check(kArea, "Microsoft accepts the sign-in request", answer.status == 200,
                 outcome(answer, settings.microsoft.authorizeURL));
}

void probeKestrune(SelfTestReport& report, const Settings& settings, const HttpTransport& transport) {
    const char* name = "Kestrune server answers login (bad password expected)";
    KestruneConnector::Options options;
    options.build = settings.build;
    options.version = settings.version;
    options.baseURL = settings.kestruneBase;
    KestruneConnector connector(
        KestruneAuth::make(kDummyAccount, KestruneAuth::md5(kWrongPassword), "SELFTEST"),
        ConnectorEnvironment{.transport = transport}, std::move(options));
    try {
        connector.login();
        report.check(kArea, name, false, "unexpectedly logged in");
    } catch (const SyncError& error) {
        const bool refused = error.kind() == SyncError::Kind::unauthorized;
        report.check(kArea, name, refused,
                     refused ? "server answered: " + error.errorDescription() : error.errorDescription());
    } catch (const std::exception& error) {
        report.check(kArea, name, false, error.what());
    }
}

void probeCheckin(SelfTestReport& report, const Settings& settings, const HttpTransport& transport) {
    const Answer answer =
        get(transport, settings.checkinAddress + "?code=HBTM&build=" + settings.build, true);
    std::string detail = outcome(answer, settings.checkinAddress);
    // Only a server that answered can have left the product code unset.
    if (answer.status == 200 && answer.body.empty()) {
        detail += ", empty (code HBTM not set up on the server yet)";
    } else if (!answer.body.empty()) {
        detail += ": " + firstCharacters(answer.body, 80);
    }
    report.check(kArea, "Update check-in server answers", answer.status == 200, detail);
}

void probeInstaller(SelfTestReport& report, const Settings& settings, const HttpTransport& transport) {
    const Answer answer = get(transport, settings.downloadAddress, false);
    // The download address hands out the newest installer by redirecting to it; only an https
    // download counts.
    const bool redirect = answer.status >= 300 && answer.status < 400;
    const std::string location = answer.location.value_or("");
    const bool ok = redirect && location.starts_with("https://");
    std::string detail = outcome(answer, settings.downloadAddress);
    if (!location.empty()) {
        detail += " \u2192 " + firstCharacters(location, 60);
    }
    if (answer.status != 0 && !ok) {
        detail += !redirect          ? ", not the redirect to the installer that was expected"
                  : location.empty() ? ", a redirect without an address"
                                     : ", not a secure (https) download";
    }
    report.check(kArea, installerCheckName(settings.downloadAddress), ok, detail);
}

} // namespace

Answer get(const HttpTransport& transport, const std::string& url, bool follow) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"User-Agent", userAgent}};
    request.timeout = std::chrono::seconds(20);
    request.followRedirects = follow;
    // Sign-in pages hand the browser on to other hosts; a probe only reports where it ends.
    request.mayLeaveOrigin = true;
    try {
        const HttpResponse response = transport(request);
        return {response.status, repairedUtf8(response.body), response.header("Location"), {}};
    } catch (const std::exception& error) {
        Answer none;
        none.failure = error.what();
        return none;
    }
}

std::string outcome(const Answer& answer, const std::string& address) {
    if (answer.status != 0) {
        return "HTTP " + std::to_string(answer.status);
    }
    std::string text = "no answer from " + hostOf(address);
    if (!answer.failure.empty()) {
        text += " (" + answer.failure + ")";
    }
    return text;
}

std::string authorizeURL(const OAuthConfig& config, const std::string& redirect) {
    std::string base = config.authorizeURL;
    base = base.substr(0, base.find_first_of("?#"));
    std::string scope;
    for (const std::string& s : config.scopes) {
        scope += (scope.empty() ? "" : " ") + s;
    }
    const std::vector<urlEncoding::QueryItem> items{
        {"client_id", config.clientId}, {"redirect_uri", redirect},
        {"response_type", "code"},      {"scope", scope},
        {"code_challenge", kChallenge}, {"code_challenge_method", "S256"},
        {"state", "selftest"},
    };
    return base + "?" + urlEncoding::queryText(items);
}

std::string installerCheckName(const std::string& downloadAddress) {
    return "Installer download is on " + hostOf(downloadAddress);
}

void run(SelfTestReport& report, const Settings& settings, const HttpTransport& transport) {
    probeGoogle(report, settings, transport);
    probeMicrosoft(report, settings, transport);
    probeKestrune(report, settings, transport);
    probeCheckin(report, settings, transport);
    probeInstaller(report, settings, transport);
}

} // namespace harbinet::selfTestProbes
