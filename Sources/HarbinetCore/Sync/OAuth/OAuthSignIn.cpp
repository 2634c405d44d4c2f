// The authorization URL, the callback checks and the exchange form (see OAuthSignIn.h).
#include "Sync/OAuth/OAuthSignIn.h"

#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/ParsedUrl.h"
#include "Sync/Transport/Redactor.h"
#include "Util/CryptoApi.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <vector>

namespace harbinet::oauthSignIn {
namespace {

using urlEncoding::QueryItem;

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

// A constant-time comparison, so the time a wrong state takes tells nothing about the right one.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && cryptoApi().constantTimeCompare(a.data(), b.data(), a.size()) == 0;
}

std::vector<QueryItem> callbackItems(const std::string& callback) {
    const auto parsed = ParsedUrl::parse(callback);
    if (!parsed) {
        return {};
    }
    return urlEncoding::parseQuery(parsed->query);
}

} // namespace

std::string pkceChallenge(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    cryptoApi().sha256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return urlEncoding::base64url(digest, sizeof digest);
}

std::string authorizationURL(const OAuthConfig& config, const std::string& redirectURI,
                             const std::string& state, const std::string& challenge) {
    std::vector<QueryItem> items{
        {"client_id", config.clientId},
        {"redirect_uri", redirectURI},
        {"response_type", "code"},
        {"scope", joined(config.scopes, config.scopeSeparator)},
        {"state", state},
    };
    if (config.usePKCE) {
        items.push_back({"code_challenge", challenge});
        items.push_back({"code_challenge_method", "S256"});
    }
    for (const auto& [name, value] : config.extraAuthorizeParams) {
        items.push_back({name, value});
    }
    const std::string& base = config.authorizeURL;
    const auto queryOrFragment = base.find_first_of("?#");
    return base.substr(0, queryOrFragment) + "?" + urlEncoding::queryText(items);
}

CallbackResult readCallback(const OAuthConfig& config, const std::string& callback,
                            const std::string& state) {
    const auto items = callbackItems(callback);
    if (const auto error = urlEncoding::firstValue(items, "error")) {
        const auto description = urlEncoding::firstValue(items, "error_description");
        // The provider's text, or a page that forged the redirect, may repeat what only this
        // sign-in should know.
        const Redactor redactor = Redactor()
                                      .secret(state)
                                      .secret(config.clientSecret.value_or(""))
                                      .secret(urlEncoding::firstValue(items, "code").value_or(""));
        throw SyncError::unauthorized("Sign-in failed: " + redactor.line(description.value_or(*error)));
    }
    const auto returnedState = urlEncoding::firstValue(items, "state");
    const auto code = urlEncoding::firstValue(items, "code");
    if (!returnedState || !sameSecret(*returnedState, state) || !code) {
        throw SyncError::unauthorized("The sign-in response didn't match this request. Try again.");
    }
    CallbackResult result{*code, std::nullopt};
    if (config.tokenHostParam) {
        if (const auto host = urlEncoding::firstValue(items, *config.tokenHostParam)) {
            result.tokenHost = acceptedTokenHost(config, *host);
        }
    }
    return result;
}

std::optional<std::string> acceptedTokenHost(const OAuthConfig& config, const std::string& value) {
    const auto parsed = ParsedUrl::parse(value);
    if (!parsed || parsed->scheme != "https" || !(parsed->path.empty() || parsed->path == "/") ||
        !parsed->query.empty() || !parsed->fragment.empty() ||
        value.find_first_of("?#") != std::string::npos) {
        return std::nullopt;
    }
    const std::string origin = parsed->origin();
    const bool listed =
        std::any_of(config.tokenHosts.begin(), config.tokenHosts.end(), [&](const std::string& host) {
            const auto allowed = ParsedUrl::parse(host);
            return allowed && allowed->origin() == origin;
        });
    if (!listed) {
        return std::nullopt;
    }
    return origin;
}

std::map<std::string, std::string> exchangeForm(const OAuthConfig& config, const std::string& code,
                                                const std::string& redirectURI, const std::string& verifier) {
    std::map<std::string, std::string> form{
        {"grant_type", "authorization_code"},
        {"code", code},
        {"redirect_uri", redirectURI},
    };
    if (config.usePKCE) {
        form.emplace("code_verifier", verifier);
    }
    return form;
}

} // namespace harbinet::oauthSignIn
