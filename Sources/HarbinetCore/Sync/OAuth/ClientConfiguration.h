// The OAuth client ids, secrets, HubSpot redirect and Zoho scopes this build signs in with.
//
// None is built into the program. They come from a configuration file installed beside it,
// "harbinet-client.conf", and each may be overridden by an environment variable of the same
// name as its key (a variable that is set wins, also when it is empty). The file is UTF-8 text,
// one "KEY = value" per line: blanks around the key and the value are dropped, the value runs
// to the end of the line (no quoting, no escapes), blank lines and lines starting with "#" are
// skipped, and a later line for the same key replaces an earlier one. A line without "=" is
// skipped and reported in the log by its number only: values are never logged.
//
// A value that starts with "$(" (an unexpanded build variable) or contains "PLACEHOLDER" reads
// as empty, as does a missing key; an empty client id makes the sign-in refuse with "Sign-in
// isn't set up in this build (no client ID).".
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet {

class ClientConfiguration final {
public:
    static constexpr std::string_view fileName = "harbinet-client.conf";

    static constexpr std::string_view googleClientId = "HBTGoogleClientID";
    static constexpr std::string_view googleClientSecret = "HBTGoogleClientSecret";
    static constexpr std::string_view microsoftClientId = "HBTMicrosoftClientID";
    static constexpr std::string_view hubspotClientId = "HBT_HUBSPOT_CLIENT_ID";
    static constexpr std::string_view hubspotClientSecret = "HBT_HUBSPOT_CLIENT_SECRET";
    static constexpr std::string_view hubspotRedirect = "HBT_HUBSPOT_REDIRECT";
    static constexpr std::string_view salesforceClientId = "HBT_SALESFORCE_CLIENT_ID";
    static constexpr std::string_view salesforceClientSecret = "HBT_SALESFORCE_CLIENT_SECRET";
    static constexpr std::string_view zohoClientId = "HBT_ZOHO_CLIENT_ID";
    static constexpr std::string_view zohoClientSecret = "HBT_ZOHO_CLIENT_SECRET";
    static constexpr std::string_view zohoScopes = "HBT_ZOHO_SCOPES"; // comma-separated

    // Every key, the ones the environment can override.
    static constexpr std::array<std::string_view, 11> keys{
        googleClientId,      googleClientSecret, microsoftClientId,  hubspotClientId,
        hubspotClientSecret, hubspotRedirect,    salesforceClientId, salesforceClientSecret,
        zohoClientId,        zohoClientSecret,   zohoScopes};

    // The value of an environment variable, or none when it is not set.
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;
    static std::optional<std::string> processEnvironment(const std::string& name);

    // No values at all.
    ClientConfiguration() = default;

    // Reads `file` and then the environment. A missing file gives no values; a file that
    // exists but cannot be read is logged and gives none either.
    static ClientConfiguration load(const std::filesystem::path& file,
                                    const Environment& environment = processEnvironment);
    // The values of the file text `text`, then of the environment (none: no overrides).
    static ClientConfiguration parse(std::string_view text, const Environment& environment = {});

    // The value under `key`, or "" when it is missing or a placeholder. Not trimmed further.
    std::string value(std::string_view key) const;
    // The Zoho scopes: the value of zohoScopes split at every comma, empty pieces dropped,
    // pieces kept as they are (a blank after a comma stays with its scope).
    std::vector<std::string> zohoScopeList() const;

    friend bool operator==(const ClientConfiguration&, const ClientConfiguration&) = default;

private:
    void applyEnvironment(const Environment& environment);

    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace harbinet
