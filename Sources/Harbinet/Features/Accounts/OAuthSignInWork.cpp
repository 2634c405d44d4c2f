// An OAuth sign-in and its proof; see OAuthSignInWork.h.
#include "Features/Accounts/OAuthSignInWork.h"

#include "App/Model/ConnectorFactory.h"
#include "Features/Accounts/AccountTexts.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Connectors/Microsoft/GraphConnector.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/OAuth/OAuthSession.h"

#include <memory>

namespace harbinet {
namespace {

struct SessionAndConnector {
    std::shared_ptr<OAuthSession> session;
    std::shared_ptr<CalendarConnector> connector;
};

// The source's session and a connector over it, made as the application makes them for syncs.
SessionAndConnector connect(const SignInServices& services, const Source& source, const Calendar& zone) {
    const ClientConfiguration& clients = services.connectors->clientConfiguration();
    const OAuthEndpoints& endpoints = services.endpoints.oauth;
    const auto over = [&](OAuthConfig config) {
        return std::make_shared<OAuthSession>(std::move(config), services.secrets, source.id, services.transport);
    };
    switch (source.kind) {
    case SourceKind::hubspot: {
        auto connector = HubSpotConnector::make(clients, services.secrets, source.id, services.transport, endpoints);
        return {connector->oauth(), connector};
    }
    case SourceKind::salesforce: {
        auto connector =
            SalesforceConnector::make(clients, services.secrets, source.id, services.transport, zone, endpoints);
        return {connector->oauth(), connector};
    }
    case SourceKind::zoho: {
        auto connector = ZohoConnector::make(clients, services.secrets, source.id, services.transport, zone, endpoints);
        return {connector->oauth(), connector};
    }
    case SourceKind::google: {
        auto session = over(OAuthConfig::google(clients.value(ClientConfiguration::googleClientId),
                                                clients.value(ClientConfiguration::googleClientSecret), endpoints));
        return {session, std::make_shared<GoogleConnector>(session, true)};
    }
    default: {
        auto session = over(OAuthConfig::microsoft(clients.value(ClientConfiguration::microsoftClientId), endpoints));
        return {session, std::make_shared<GraphConnector>(session, true, zone)};
    }
    }
}

} // namespace

SignInOutcome OAuthSignInWork::run() const {
    const SessionAndConnector made = connect(services, source, zone);
    if (source.kind == SourceKind::hubspot) {
        HubSpotConnector::signIn(*made.session, services.transport, open, hubspotTimeout, hubspotPoll);
    } else {
        made.session->signIn(browser);
    }
    // The calendars themselves are stored by the sync that follows.
    made.connector->listCalendars();
    return {accountTexts::oauthAccount(made.session->account(), made.session->saved("instance_url"),
                                       made.session->saved("api_domain")),
            std::nullopt};
}

} // namespace harbinet
