// The self-test's "Services" checks: one request each to the Google and Microsoft sign-in
// pages, the Kestrune login, the update check-in and the installer download, to see that the
// services this build depends on answer as expected. They sign nobody in and keep nothing.
//
// Every address is a setting (the client configuration and the HBT_ENDPOINT_… environment
// variables), so a test installation points them at a server on 127.0.0.1.
#pragma once

#include "Program/Modes/SelfTestReport.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/Transport/HttpTransport.h"

#include <optional>
#include <string>

namespace harbinet::selfTestProbes {

// What the probes reach and with what.
struct Settings {
    OAuthConfig google;
    OAuthConfig microsoft;
    std::string kestruneBase;
    std::string build;          // the build number in decimal
    std::string version;        // the short version, for the Kestrune login
    std::string checkinAddress; // without its query
    std::string downloadAddress;
};

// The answer to one GET: status 0, an empty body, no location and why when no HTTP answer came.
struct Answer {
    int status = 0;
    std::string body; // as UTF-8, invalid sequences replaced
    std::optional<std::string> location;
    std::string failure; // status 0: the transport's reason ("Could not connect to the server.")
};

inline constexpr const char* userAgent = "Mozilla/5.0 (Macintosh) Harbinet-SelfTest";
inline constexpr const char* googleRedirect = "http://127.0.0.1:53123";

// One GET with the probes' user agent and 20-second time-out; with `follow` false a redirect
// answer is returned as it came. Never throws.
Answer get(const HttpTransport& transport, const std::string& url, bool follow);

// The authorization request address of `config` for `redirect`, with the fixed PKCE challenge
// and the state "selftest".
std::string authorizeURL(const OAuthConfig& config, const std::string& redirect);

// What a probe's GET of `address` came to: "HTTP <status>", or with no HTTP answer
// "no answer from <host> (<reason>)", so a failed line never blames a server it never reached.
std::string outcome(const Answer& answer, const std::string& address);

// The name of the installer check, which ends with the download address's host.
std::string installerCheckName(const std::string& downloadAddress);

// Runs the five probes in order, each recorded in `report` under "Services".
void run(SelfTestReport& report, const Settings& settings, const HttpTransport& transport);

} // namespace harbinet::selfTestProbes
