// The stand-in provider's two endpoints and its browser thread (see MockAuthorizationServer.h).
#include "MockAuthorizationServer.h"

#include "Sync/OAuth/OAuthSignIn.h"
#include "Sync/Transport/HTTP.h"
#include "Util/UrlEncoding.h"

#include <exception>

namespace harbinet::test {
namespace {

std::string item(const std::string& query, const char* name) {
    return urlEncoding::firstValue(urlEncoding::parseQuery(query), name).value_or("");
}

} // namespace

MockAuthorizationServer::MockAuthorizationServer() {
    server_.onRequest("GET", "/o/oauth2/v2/auth", [this](const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        challenge_ = item(request.query, "code_challenge");
        redirect_ = item(request.query, "redirect_uri");
        ScriptedReply reply;
        reply.status = 302;
        reply.headers = {
            {"Location", redirect_ + "/?state=" + urlEncoding::queryComponent(item(request.query, "state")) +
                             "&code=" + code + "&scope=email"}};
        return reply;
    });
    server_.onRequest("POST", "/token", [this](const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        // A refresh (RFC 6749 section 6) gets a new access token and, as Google's endpoint does,
        // no new refresh token.
        if (item(request.body, "grant_type") == "refresh_token") {
            if (item(request.body, "refresh_token") != refreshToken) {
                return ScriptedReply::json(R"({"error":"invalid_grant"})", 400);
            }
            return ScriptedReply::json(std::string(R"({"access_token":")") + accessToken +
                                       R"(","expires_in":3599,"token_type":"Bearer"})");
        }
        const std::string verifier = item(request.body, "code_verifier");
        if (item(request.body, "code") != code || verifier.empty() ||
            oauthSignIn::pkceChallenge(verifier) != challenge_) {
            return ScriptedReply::json(R"({"error":"invalid_grant"})", 400);
        }
        return ScriptedReply::json(std::string(R"({"access_token":")") + accessToken +
                                   R"(","refresh_token":")" + refreshToken +
                                   R"(","expires_in":3599,"token_type":"Bearer"})");
    });
}

MockAuthorizationServer::~MockAuthorizationServer() {
    if (browserThread_.joinable()) {
        browserThread_.join();
    }
}

OAuthEndpoints MockAuthorizationServer::endpoints() const {
    OAuthEndpoints endpoints;
    endpoints.googleAuthorization = server_.baseUrl();
    endpoints.googleToken = server_.baseUrl();
    return endpoints;
}

LoopbackSignIn::Opener MockAuthorizationServer::browser() {
    return [this](const std::string& url) {
        browserThread_ = std::thread([this, url] {
            HttpRequest request;
            request.url = url;
            request.mayLeaveOrigin = true; // as a browser follows the provider to the listener
            HttpResponse page;
            try {
                page = HTTP::live(request);
            } catch (const std::exception& error) {
                page.status = -1;
                page.body = error.what();
            }
            std::lock_guard lock(mutex_);
            page_ = page;
        });
    };
}

HttpResponse MockAuthorizationServer::browserPage() {
    if (browserThread_.joinable()) {
        browserThread_.join();
    }
    std::lock_guard lock(mutex_);
    return page_.value_or(HttpResponse{});
}

std::string MockAuthorizationServer::authorizationRedirect() const {
    std::lock_guard lock(mutex_);
    return redirect_;
}

} // namespace harbinet::test
