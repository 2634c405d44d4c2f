// The five provider configurations. The paths are the providers' fixed ones; the hosts come
// from OAuthEndpoints.
#include "Sync/OAuth/OAuthConfig.h"

#include <utility>

namespace harbinet {
namespace {

// Scope identifiers, not addresses: the provider compares them as text, so they never move
// with the endpoints.
constexpr const char* googleCalendarScope = "https://www.googleapis.com/auth/calendar";
constexpr const char* googleEmailScope = "https://www.googleapis.com/auth/userinfo.email";

} // namespace

OAuthConfig OAuthConfig::google(std::string clientId, std::string clientSecret,
                                const OAuthEndpoints& endpoints) {
    OAuthConfig config;
    config.serviceName = "Google";
    config.authorizeURL = endpoints.googleAuthorization + "/o/oauth2/v2/auth";
    config.tokenURL = endpoints.googleToken + "/token";
    config.clientId = std::move(clientId);
    config.clientSecret = std::move(clientSecret);
    // Never sent as it is: the loopback sign-in sends its listener's address with the port.
    config.redirectURI = "http://127.0.0.1";
    config.userAgent = UserAgent::loopbackBrowser;
    config.scopes = {googleCalendarScope, googleEmailScope};
    config.extraAuthorizeParams = {{"access_type", "offline"}, {"prompt", "consent"}};
    // "Handle API errors": these 403s ask the client to slow down, with exponential back-off.
    config.rateLimitReasons = {"rateLimitExceeded", "userRateLimitExceeded", "quotaExceeded"};
    return config;
}

OAuthConfig OAuthConfig::microsoft(std::string clientId, const OAuthEndpoints& endpoints) {
    OAuthConfig config;
    config.serviceName = "Microsoft";
    config.authorizeURL = endpoints.microsoftLogin + "/common/oauth2/v2.0/authorize";
    config.tokenURL = endpoints.microsoftLogin + "/common/oauth2/v2.0/token";
    config.clientId = std::move(clientId);
    config.redirectURI = endpoints.microsoftLogin + "/common/oauth2/nativeclient";
    config.userAgent = UserAgent::webView;
    config.scopes = {"offline_access", "User.Read", "Calendars.ReadWrite"};
    config.extraAuthorizeParams = {{"prompt", "select_account"}};
    config.scopesOnTokenRequest = true;
    return config;
}

OAuthConfig OAuthConfig::hubspot(std::string clientId, std::string clientSecret, std::string redirect,
                                 const OAuthEndpoints& endpoints) {
    OAuthConfig config;
    config.serviceName = "HubSpot";
    config.authorizeURL = endpoints.hubspotApp + "/oauth/authorize";
    config.tokenURL = endpoints.hubspotApi + "/oauth/v1/token";
    config.clientId = std::move(clientId);
    config.clientSecret = std::move(clientSecret);
    config.redirectURI = redirect;
    config.userAgent = UserAgent::loopbackBrowser;
    config.refreshExtraParams = {{"redirect_uri", std::move(redirect)}};
    return config;
}

OAuthConfig OAuthConfig::salesforce(std::string clientId, std::string clientSecret,
                                    const OAuthEndpoints& endpoints) {
    OAuthConfig config;
    config.serviceName = "Salesforce";
    config.authorizeURL = endpoints.salesforceLogin + "/services/oauth2/authorize";
    config.tokenURL = endpoints.salesforceLogin + "/services/oauth2/token";
    config.clientId = std::move(clientId);
    config.clientSecret = std::move(clientSecret);
    config.redirectURI = endpoints.salesforceLogin + "/services/oauth2/success";
    config.userAgent = UserAgent::webView;
    config.scopes = {"api", "refresh_token", "offline_access"};
    config.extraAuthorizeParams = {{"prompt", "login consent"}};
    config.savedTokenFields = {"instance_url"};
    return config;
}

OAuthConfig OAuthConfig::zoho(std::string clientId, std::string clientSecret, std::vector<std::string> scopes,
                              const OAuthEndpoints& endpoints) {
    OAuthConfig config;
    config.serviceName = "Zoho CRM";
    config.authorizeURL = endpoints.zohoAccounts + "/oauth/v2/auth";
    config.tokenURL = endpoints.zohoAccounts + "/oauth/v2/token";
    config.clientId = std::move(clientId);
    config.clientSecret = std::move(clientSecret);
    config.redirectURI = endpoints.zohoRedirectPage + "/zoho/zohouri.php";
    config.userAgent = UserAgent::webView;
    config.scopes = std::move(scopes);
    config.extraAuthorizeParams = {{"access_type", "offline"}, {"prompt", "consent"}};
    config.usePKCE = false;
    config.tokenHostParam = "accounts-server";
    config.savedTokenFields = {"api_domain"};
    config.scopeSeparator = ",";
    config.tokenHosts = endpoints.zohoAccountsHosts;
    return config;
}

} // namespace harbinet
