// A stand-in OAuth provider on 127.0.0.1 for whole sign-ins, and the "browser" that visits it.
//
// The server answers the Google-shaped authorization path "/o/oauth2/v2/auth" with a redirect
// to the request's redirect_uri carrying a code and the request's state, and the token path
// "/token" with fixed tokens, but only for that code and a code_verifier whose S256 digest is
// the challenge the authorization request carried (else 400 "invalid_grant"), so a sign-in that
// mixes up its PKCE values fails here as it would at a real provider; a refresh with that
// refresh token gets a new access token. browser() is an opener
// for LoopbackSignIn: it fetches the URL with a plain GET on a thread of its own and follows
// the redirect to the sign-in listener, as a user's browser would.
#pragma once

#include "MockHttpServer.h"
#include "Sync/OAuth/LoopbackSignIn.h"
#include "Sync/OAuth/OAuthEndpoints.h"
#include "Sync/Transport/HttpResponse.h"

#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace harbinet::test {

class MockAuthorizationServer {
public:
    static constexpr const char* code = "mock-code";
    static constexpr const char* accessToken = "mock-access";
    static constexpr const char* refreshToken = "mock-refresh";

    MockAuthorizationServer();
    ~MockAuthorizationServer();
    MockAuthorizationServer(const MockAuthorizationServer&) = delete;
    MockAuthorizationServer& operator=(const MockAuthorizationServer&) = delete;

    // The Google endpoints pointed at this server.
    OAuthEndpoints endpoints() const;
    LoopbackSignIn::Opener browser();
    // What the browser was finally shown (the listener's page); waits for the browser to finish.
    HttpResponse browserPage();
    // The redirect_uri the authorization request carried.
    std::string authorizationRedirect() const;
    MockHttpServer& server() { return server_; }

private:
    MockHttpServer server_;
    mutable std::mutex mutex_;
    std::string challenge_;
    std::string redirect_;
    std::thread browserThread_;
    std::optional<HttpResponse> page_;
};

} // namespace harbinet::test
