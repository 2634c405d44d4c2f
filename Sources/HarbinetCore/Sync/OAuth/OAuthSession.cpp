// Tokens and authorised requests of one source (see OAuthSession.h). The interactive sign-in
// is in OAuthSessionSignIn.cpp.
#include "Sync/OAuth/OAuthSession.h"

#include "Platform/StopSignal.h"
#include "Secrets/SecretKeys.h"
#include "Secrets/SecretStore.h"
#include "Sync/Contract/HeaderBoundText.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncLog.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/OAuthSignIn.h"
#include "Sync/OAuth/ParsedUrl.h"
#include "Sync/Transport/Redactor.h"
#include "Util/CryptoApi.h"
#include "Util/JsonField.h"
#include "Util/OutsideJson.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace harbinet {
namespace {

using Seconds = std::chrono::seconds;

bool secureRandomBytes(unsigned char* buffer, std::size_t count) {
    return count <= static_cast<std::size_t>(INT_MAX) &&
           cryptoApi().randomBytes(buffer, static_cast<int>(count)) == 1;
}

// A body that is not a JSON object (or nests too deep) reads as an empty object.
nlohmann::json answerObject(const std::string& body) {
    auto parsed = outsideJson::parse(body);
    return parsed && parsed->is_object() ? std::move(*parsed) : nlohmann::json::object();
}

// `expires_in` when it is a whole number, clamped to 0…longest (so no answer can push the
// expiry past any clock's range or into the past); the default otherwise.
Seconds lifetimeOf(const nlohmann::json& answer) {
    const auto it = answer.find("expires_in");
    const auto longest = OAuthSession::longestLifetime.count();
    if (it == answer.end()) {
        return OAuthSession::defaultLifetime;
    }
    if (it->is_number_unsigned()) {
        return Seconds{static_cast<Seconds::rep>(std::min<std::uint64_t>(it->get<std::uint64_t>(), longest))};
    }
    if (it->is_number_integer()) {
        return Seconds{std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, longest)};
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (std::isfinite(value) && value == std::floor(value)) {
            return Seconds{
                static_cast<Seconds::rep>(std::clamp<double>(value, 0, static_cast<double>(longest)))};
        }
    }
    return OAuthSession::defaultLifetime;
}

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool sameFieldName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Tokens go out in the Authorization header, and some saved fields (an instance address) in
// request addresses: one holding a control character could never be sent, so it is refused
// before anything of the answer is stored.
void checkTokens(std::initializer_list<std::optional<std::string>> tokens) {
    for (const auto& token : tokens) {
        if (token && !headerBoundText::acceptable(*token)) {
            throw SyncError::unauthorized("Sign-in failed: the service sent a token that can't be used.");
        }
    }
}

} // namespace

OAuthSession::OAuthSession(OAuthConfig config, std::shared_ptr<SecretStore> secrets, std::string key,
                           HttpTransport transport, Options options)
    : config_(std::move(config)), secrets_(std::move(secrets)), key_(std::move(key)),
      transport_(std::move(transport)), clock_(std::move(options.clock)),
      sleeper_(std::move(options.sleeper)), randomBytes_(std::move(options.randomBytes)) {
    if (!clock_) {
        clock_ = currentInstant;
    }
    if (!sleeper_) {
        sleeper_ = [](Milliseconds wait) { return StopSignal::application().sleepFor(wait); };
    }
    if (!randomBytes_) {
        randomBytes_ = secureRandomBytes;
    }
}

std::string OAuthSession::secretKey(const std::string& field) const {
    return secretKeys::key(key_, field);
}

void OAuthSession::setAccessToken(std::optional<std::string> token, Instant expiry) {
    const std::lock_guard guard(lock_);
    accessToken_ = std::move(token);
    expiry_ = expiry;
}

// ---- Stored values ------------------------------------------------------------------------

bool OAuthSession::isSignedIn() const {
    return secrets_->get(secretKey("refresh")).has_value();
}

std::optional<std::string> OAuthSession::account() const {
    return secrets_->get(secretKey("account"));
}

void OAuthSession::setAccount(const std::string& account) {
    secrets_->set(account, secretKey("account"));
}

std::optional<std::string> OAuthSession::saved(const std::string& field) const {
    return secrets_->get(secretKey(field));
}

void OAuthSession::store(const std::string& access, const std::optional<std::string>& refresh,
                         std::int64_t expiresIn) {
    checkTokens({access, refresh});
    if (refresh && !refresh->empty() && !secrets_->set(*refresh, secretKey("refresh"))) {
        throw SyncError::keyringUnavailable();
    }
    const Seconds lifetime{std::clamp<std::int64_t>(expiresIn, 0, longestLifetime.count())};
    setAccessToken(access, clock_() + std::max(lifetime, expiryMargin));
}

void OAuthSession::signOut() {
    secrets_->set(std::nullopt, secretKey("refresh"));
    secrets_->set(std::nullopt, secretKey("account"));
    secrets_->set(std::nullopt, secretKey("tokenHost"));
    for (const auto& field : config_.savedTokenFields) {
        secrets_->set(std::nullopt, secretKey(field));
    }
    setAccessToken(std::nullopt, Instant::min());
}

Redactor OAuthSession::redactor() const {
    Redactor redactor;
    {
        const std::lock_guard guard(lock_);
        redactor.secret(accessToken_.value_or(""));
    }
    redactor.secret(secrets_->get(secretKey("refresh")).value_or(""));
    redactor.secret(config_.clientSecret.value_or(""));
    return redactor;
}

// ---- Token requests -----------------------------------------------------------------------

std::string OAuthSession::tokenAddress() const {
    const auto stored = secrets_->get(secretKey("tokenHost"));
    if (!stored) {
        return config_.tokenURL;
    }
    // Checked again on use: the stored value outlives the configuration that accepted it.
    const auto host = oauthSignIn::acceptedTokenHost(config_, *stored);
    const auto tokenURL = ParsedUrl::parse(config_.tokenURL);
    if (!host || !tokenURL) {
        return config_.tokenURL;
    }
    return *host + tokenURL->path;
}

void OAuthSession::requestToken(std::map<std::string, std::string> form) {
    const auto grant = form.find("grant_type");
    const bool isRefresh = grant != form.end() && grant->second == "refresh_token";
    form["client_id"] = config_.clientId;
    if (config_.clientSecret && !config_.clientSecret->empty()) {
        form["client_secret"] = *config_.clientSecret;
    }
    if (config_.scopesOnTokenRequest) {
        std::string scope;
        for (const auto& s : config_.scopes) {
            scope += (scope.empty() ? "" : " ") + s;
        }
        form["scope"] = scope;
    }

    HttpRequest request;
    request.method = "POST";
    request.url = tokenAddress();
    request.timeout = tokenRequestTimeout;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = urlEncoding::formBody(form);
    const HttpResponse response = transport_(request);

    const nlohmann::json answer = answerObject(response.body);
    const auto access = jsonField<std::string>(answer, "access_token");
    if (response.status == 200 && access) {
        checkTokens({access, jsonField<std::string>(answer, "refresh_token")});
        for (const auto& field : config_.savedTokenFields) {
            checkTokens({jsonField<std::string>(answer, field.c_str())});
        }
        // A provider that sends no new refresh token keeps the old one valid.
        bool kept = true;
        if (const auto refresh = jsonField<std::string>(answer, "refresh_token");
            refresh && !refresh->empty()) {
            kept = secrets_->set(*refresh, secretKey("refresh"));
        }
        for (const auto& field : config_.savedTokenFields) {
            if (const auto value = jsonField<std::string>(answer, field.c_str());
                kept && value && !value->empty()) {
                kept = secrets_->set(*value, secretKey(field));
            }
        }
        if (!kept) {
            // A sign-in leaves nothing half stored; a renewal keeps what it had.
            if (!isRefresh) {
                signOut();
            }
            throw SyncError::keyringUnavailable();
        }
        setAccessToken(*access, clock_() + lifetimeOf(answer));
        return;
    }

    const auto error = jsonField<std::string>(answer, "error");
    // RFC 6749 §5.2: a refusal is a 400 (or 401) with an "error" code. Anything else - a 200
    // without a token, a page of HTML, a gateway's 5xx - says nothing of the grant, so the
    // stored sign-in stays and the text does not ask for a new one.
    if (!error && response.status != 400 && response.status != 401) {
        throw SyncError::server(config_.serviceName + " sent a sign-in answer Harbinet couldn't read (HTTP " +
                                std::to_string(response.status) + ").");
    }
    if (isRefresh && error == "invalid_grant") {
        syncLog::logger()->info("Source {}: the provider refused the refresh token; signed out", key_);
        signOut();
    }
    // The provider's text may echo the form: the refresh token, the code, its verifier and the
    // client secret are hidden before anyone reads it.
    std::string detail = Redactor().secretsOf(request).line(
        jsonField<std::string>(answer, "error_description").value_or(error.value_or("")));
    if (detail.empty()) {
        detail = "HTTP " + std::to_string(response.status);
    }
    throw SyncError::unauthorized("Sign-in expired. Sign in again. (" + detail + ")");
}

std::string OAuthSession::validToken() {
    const Instant now = clock_();
    {
        const std::lock_guard guard(lock_);
        if (accessToken_ && expiry_ > now + expiryMargin) {
            return *accessToken_;
        }
    }
    const auto refresh = secrets_->get(secretKey("refresh"));
    if (!refresh) {
        throw SyncError::notSignedIn();
    }
    std::map<std::string, std::string> form{{"grant_type", "refresh_token"}, {"refresh_token", *refresh}};
    for (const auto& [name, value] : config_.refreshExtraParams) {
        form.emplace(name, value); // a field the refresh already has keeps its value
    }
    requestToken(std::move(form));
    const std::lock_guard guard(lock_);
    if (!accessToken_) {
        throw SyncError::notSignedIn();
    }
    return *accessToken_;
}

// ---- Authorised requests ------------------------------------------------------------------

Milliseconds OAuthSession::retryWait(const HttpResponse& response) {
    const auto header = response.header("Retry-After");
    if (!header) {
        return defaultRetryWait;
    }
    const std::string text = trimmed(*header);
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || std::isnan(seconds) ||
        seconds < 0) {
        return defaultRetryWait;
    }
    const double longest = static_cast<double>(longestRetryWait.count());
    return Milliseconds{static_cast<Milliseconds::rep>(std::round(std::min(seconds * 1000.0, longest)))};
}

HttpResponse OAuthSession::send(const HttpRequest& request) {
    constexpr int lastAttempt = 2;
    for (int attempt = 0;; ++attempt) {
        HttpRequest authorised = request;
        std::erase_if(authorised.headers,
                      [](const auto& field) { return sameFieldName(field.first, "Authorization"); });
        authorised.headers.emplace_back("Authorization", "Bearer " + validToken());

        HttpResponse response = transport_(authorised);
        if (response.status == 401 && attempt == 0) {
            // Refresh on the next attempt; the expiry stays, only the token goes.
            const std::lock_guard guard(lock_);
            accessToken_.reset();
            continue;
        }
        if (attempt < lastAttempt && asksToSlowDown(response)) {
            if (!sleeper_(retryWait(response))) {
                throw SyncStopped(SyncStopped::Reason::cancelled);
            }
            continue;
        }
        return response;
    }
}

bool OAuthSession::asksToSlowDown(const HttpResponse& response) const {
    if (response.status == 429 || response.status == 503) {
        return true;
    }
    if (response.status != 403 || config_.rateLimitReasons.empty()) {
        return false;
    }
    // {"error": {"errors": [{"domain": "usageLimits", "reason": "rateLimitExceeded", ...}], ...}}
    const auto answer = outsideJson::parse(response.body);
    if (!answer || !answer->is_object()) {
        return false;
    }
    const auto error = answer->find("error");
    if (error == answer->end() || !error->is_object()) {
        return false;
    }
    const auto errors = error->find("errors");
    if (errors == error->end() || !errors->is_array()) {
        return false;
    }
    const auto& reasons = config_.rateLimitReasons;
    return std::any_of(errors->begin(), errors->end(), [&](const nlohmann::json& entry) {
        if (!entry.is_object()) {
            return false;
        }
        const auto reason = entry.find("reason");
        return reason != entry.end() && reason->is_string() &&
               std::find(reasons.begin(), reasons.end(), reason->get<std::string>()) != reasons.end();
    });
}

// ---- Random values ------------------------------------------------------------------------

std::string OAuthSession::randomURLSafe(std::size_t count, const RandomBytes& randomBytes) {
    std::vector<unsigned char> bytes(count);
    const bool filled =
        randomBytes ? randomBytes(bytes.data(), count) : secureRandomBytes(bytes.data(), count);
    if (!filled) {
        throw SyncError::unauthorized("Sign-in couldn't start: the system's secure random source failed.");
    }
    return urlEncoding::base64url(bytes.data(), bytes.size());
}

} // namespace harbinet
