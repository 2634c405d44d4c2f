// An OAuth sign-in and its proof; see OAuthSignInWork.h.
#include "App/Model/OAuthSignInWork.h"

#include "App/Model/ConnectorFactory.h"
#include "Sync/OAuth/OAuthSession.h"

namespace harbinet {

SignInOutcome OAuthSignInWork::run() const {
    // The session and connector the syncs use, so the proof goes where they will go.
    const auto made = services.connectors->makeOAuth(source);
    if (source.kind == SourceKind::hubspot) {
        HubSpotConnector::SignInOptions options;
        options.helperPage = services.connectors->endpoints().hubspotHelperPage;
        HubSpotConnector::signIn(*made->session, services.transport, open, hubspotTimeout, hubspotPoll,
                                 options);
    } else {
        made->session->signIn(browser);
    }
    // The calendars themselves are stored by the sync that follows.
    made->connector->listCalendars();
    return {signInWork::oauthAccount(made->session->account(), made->session->saved("instance_url"),
                                     made->session->saved("api_domain")),
            std::nullopt};
}

} // namespace harbinet
