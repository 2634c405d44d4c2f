// The addresses of the five OAuth providers that the configurations are built from.
//
// Each is a scheme and host ("https://accounts.example"), without a path: the configurations add
// the providers' fixed paths. The defaults are the providers' published production addresses;
// tests point them at a server on 127.0.0.1, and the application may override them from its
// settings. The scope identifiers of a provider are not addresses and are not listed here.
#pragma once

#include <string>
#include <vector>

namespace harbinet {

struct OAuthEndpoints {
    std::string googleAuthorization = "https://accounts.google.com";
    std::string googleToken = "https://oauth2.googleapis.com";
    std::string microsoftLogin = "https://login.microsoftonline.com";
    std::string hubspotApp = "https://app.hubspot.com";
    std::string hubspotApi = "https://api.hubapi.com";
    std::string salesforceLogin = "https://login.salesforce.com";
    // The United States data centre; a sign-in may move a source to another one (below).
    std::string zohoAccounts = "https://accounts.zoho.com";
    // Every data centre's accounts address. A sign-in callback may name the data centre of the
    // user's account, and token requests then go there: only an address on this list is taken,
    // so a forged callback can never send the code and the client secret elsewhere.
    std::vector<std::string> zohoAccountsHosts = {
        "https://accounts.zoho.com",     "https://accounts.zoho.eu",     "https://accounts.zoho.in",
        "https://accounts.zoho.com.au",  "https://accounts.zoho.com.cn", "https://accounts.zoho.jp",
        "https://accounts.zohocloud.ca", "https://accounts.zoho.sa",     "https://accounts.zoho.uk",
    };
    // Our own web presence, which carries the redirect page registered with Zoho. The page never
    // has to answer: the sign-in window catches the navigation to it.
    std::string zohoRedirectPage = "https://harbinet.quillmoor.com";
    // Zoho's API in the United States data centre, for a source whose sign-in saved no API domain.
    std::string zohoApi = "https://www.zohoapis.com";
    // Every data centre's API address. The token answer names the API domain of the user's
    // account, and every request with the bearer token goes there: only an address on this list
    // is taken, so no answer can send the token elsewhere.
    std::vector<std::string> zohoApiHosts = {
        "https://www.zohoapis.com",    "https://www.zohoapis.eu",     "https://www.zohoapis.in",
        "https://www.zohoapis.com.au", "https://www.zohoapis.com.cn", "https://www.zohoapis.jp",
        "https://www.zohoapis.ca",     "https://www.zohoapis.sa",     "https://www.zohoapis.uk",
    };

    friend bool operator==(const OAuthEndpoints&, const OAuthEndpoints&) = default;
};

} // namespace harbinet
