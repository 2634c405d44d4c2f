// The slow half of an OAuth sign-in: the provider's page (HubSpot's through the sync service's
// helper page), the token exchange, and one listing of calendars over the new sign-in that
// proves it. Runs on a worker thread; see SignInWork.h for what it shares with the other
// sign-ins.
#pragma once

#include "App/Model/SignInWork.h"
#include "Records/Source.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/OAuth/SignInBrowser.h"
#include "Util/Instant.h"

#include <functional>
#include <string>

namespace harbinet {

struct OAuthSignInWork {
    SignInServices services;
    Source source; // of an OAuth kind
    // Shows the provider's page (every kind but HubSpot).
    SignInBrowser browser;
    // Opens HubSpot's sign-in page in the user's browser; may be called on the worker.
    std::function<void(const std::string& address)> open;
    // How long HubSpot's sign-in waits for the user, and how often it asks meanwhile.
    static constexpr Milliseconds defaultHubspotTimeout = HubSpotConnector::signInTimeout;
    static constexpr Milliseconds defaultHubspotPoll = HubSpotConnector::signInPollInterval;
    Milliseconds hubspotTimeout = defaultHubspotTimeout;
    Milliseconds hubspotPoll = defaultHubspotPoll;

    // Signs the source in and lists its calendars once. Gives the account text: the session's
    // account name, else its saved instance address, else its saved API domain, else
    // "Signed in". Throws the sign-in's or the listing's error; tokens a sign-in that went
    // through has stored stay stored when the listing fails.
    SignInOutcome run() const;
};

} // namespace harbinet
