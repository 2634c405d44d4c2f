// The connector of each source kind; see ConnectorFactory.h.
#include "App/Model/ConnectorFactory.h"

#include "Secrets/SecretKeys.h"
#include "Secrets/SecretStore.h"
#include "Store/CalendarStore.h"
#include "Sync/Connectors/Act/ActCloudConnector.h"
#include "Sync/Connectors/EventKit/EventKitConnector.h"
#include "Sync/Connectors/EventKit/UnavailableSystemEventStore.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/Local/LocalConnector.h"
#include "Sync/Connectors/Microsoft/GraphConnector.h"
#include "Sync/Connectors/Monday/MondayConnector.h"
#include "Sync/Connectors/OutlookMac/OutlookMacConnector.h"
#include "Sync/Connectors/OutlookMac/OutlookScriptLocation.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/HTTP.h"

#include <QCoreApplication>

// The version text the build supplies (see AppModel.h).
#ifndef HARBINET_VERSION_TEXT
#define HARBINET_VERSION_TEXT "1.0"
#endif

namespace harbinet {

// The transport starts as HTTP::live, and the client configuration is read from the resource
// folder here, so a caller that wants others replaces them through the setters after construction.
// The resource folder comes from applicationDirPath, which needs a QCoreApplication to exist
// first.
ConnectorFactory::ConnectorFactory(CalendarStore& store, std::shared_ptr<SecretStore> secrets, int build,
                                   SystemStoreMaker systemStore)
    : store_(store), secrets_(std::move(secrets)), build_(build), systemStore_(std::move(systemStore)),
      transport_(HTTP::live) {
    // Goes through the setter rather than assigning clients_, because the setter also derives
    // endpoints_ from it.
    setClientConfiguration(ClientConfiguration::load(resourceFolder() / ClientConfiguration::fileName));
    // An empty std::function throws when called, and make calls this one without a check, so it
    // must hold something from here on.
    if (!systemStore_) {
        // Linux has no system calendar store: Apple Calendar sources fail with "access denied".
        systemStore_ = [] { return std::make_shared<UnavailableSystemEventStore>(); };
    }
}

// The transport is read each time a connector or session is made, so set it before making those
// that should use it.
void ConnectorFactory::setTransport(HttpTransport transport) {
    transport_ = std::move(transport);
}

void ConnectorFactory::setClientConfiguration(ClientConfiguration clients) {
    clients_ = std::move(clients);
    // Reads the member, not the parameter, which was moved from on the line before. The addresses
    // are derived from the client configuration, so the two are replaced together.
    endpoints_ = ServiceEndpoints::load(clients_);
}

std::filesystem::path ConnectorFactory::resourceFolder() {
    // For an executable in /opt/harbinet/bin this gives /opt/harbinet/share/harbinet. The ".." is
    // removed from the text alone: the folder need not exist, and symbolic links are not resolved.
    return (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" /
            "harbinet")
        .lexically_normal();
}

std::optional<std::filesystem::path> ConnectorFactory::outlookScriptPath() {
    return outlookScriptLocation::locate(resourceFolder());
}

std::optional<std::string> ConnectorFactory::secret(const Source& source, std::string_view field) const {
    // The key joins the source id and the field, so two sources of the same kind keep separate
    // credentials.
    auto value = secrets_->get(secretKeys::key(source.id, field));
    // An empty value counts as missing, so callers need only one test before they use a
    // credential.
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

ConnectorEnvironment ConnectorFactory::environment() const {
    return ConnectorEnvironment{.transport = transport_};
}

std::shared_ptr<CalendarConnector> ConnectorFactory::make(const Source& source) const {
    switch (source.kind) {
    case SourceKind::local:
        return std::make_shared<LocalConnector>();
    case SourceKind::eventKit:
        // The maker runs for each Apple Calendar connector made, not once for the factory.
        return std::make_shared<EventKitConnector>(true, systemStore_(), environment());
    case SourceKind::outlookMac:
        // The script is looked up at each call, and without it the source gets no connector.
        if (const auto script = outlookScriptPath()) {
            return std::make_shared<OutlookMacConnector>(OutlookMacConnector::osascript(*script),
                                                         environment());
        }
        return nullptr;
    case SourceKind::kestrune: {
        KestruneConnector::Options options;
        options.build = std::to_string(build_);
        options.version = HARBINET_VERSION_TEXT;
        options.baseURL = endpoints_.kestrune;
        // Unlike the token and password kinds around it, this one gets the secret store and the
        // source id, so no credential is checked here.
        return KestruneConnector::make(*secrets_, source.id, environment(), std::move(options),
                                       store_.categories());
    }
    case SourceKind::monday:
        if (auto token = secret(source, "token")) {
            MondayConnector::Options options;
            options.endpoint = endpoints_.monday;
            return std::make_shared<MondayConnector>(std::move(*token), environment(), std::move(options));
        }
        return nullptr;
    case SourceKind::actCloud: {
        auto url = secret(source, "actUrl");
        auto database = secret(source, "actDb");
        auto user = secret(source, "user");
        auto password = secret(source, "password");
        // All four are needed: a source with an address, database and user but a blank password
        // gets null, since secret() turns the blank into none.
        if (!url || !database || !user || !password) {
            return nullptr;
        }
        return std::make_shared<ActCloudConnector>(*url, std::move(*database), std::move(*user),
                                                   std::move(*password), environment());
    }
    case SourceKind::google:
    case SourceKind::microsoft:
    case SourceKind::hubspot:
    case SourceKind::salesforce:
    case SourceKind::zoho: {
        // Signed out (no refresh token), the source is not synced: every run would only fail
        // with "Sign in to sync." and mark a source the user let go as failing.
        auto made = makeOAuth(source);
        // The optional is used without a check, which holds because makeOAuth has a case for each
        // of the five kinds above. A kind added to this list needs its case there too.
        return made->session->isSignedIn() ? made->connector : nullptr;
    }
    }
    return nullptr;
}

// Sessions for one source share its id and the secret store, so a session made later can find the
// tokens kept for that source.
std::shared_ptr<OAuthSession> ConnectorFactory::session(OAuthConfig config, const Source& source) const {
    return std::make_shared<OAuthSession>(std::move(config), secrets_, source.id, transport_);
}

std::optional<ConnectorFactory::OAuthConnection> ConnectorFactory::makeOAuth(const Source& source) const {
    const auto value = [this](std::string_view key) { return clients_.value(key); };
    // For connectors whose own make sets up the session: it is taken back from the connector, so
    // the pair shares one session. Generic because the three services have different connector
    // types.
    const auto over = [](auto connector) { return OAuthConnection{connector->oauth(), connector}; };
    switch (source.kind) {
    case SourceKind::google: {
        GoogleConnector::Options options;
        options.api = endpoints_.googleApi;
        auto config = OAuthConfig::google(value(ClientConfiguration::googleClientId),
                                          value(ClientConfiguration::googleClientSecret), endpoints_.oauth);
        auto oauth = session(std::move(config), source);
        // The same session pointer goes into the pair and into the connector, so a sign-in made
        // through the one holds for the other.
        return OAuthConnection{
            oauth, std::make_shared<GoogleConnector>(oauth, true, environment(), std::move(options))};
    }
    case SourceKind::microsoft: {
        GraphConnector::Options options;
        options.graphRoot = endpoints_.graph;
        // Microsoft's configuration takes a client id alone, where Google's also takes a client
        // secret.
        auto config = OAuthConfig::microsoft(value(ClientConfiguration::microsoftClientId), endpoints_.oauth);
        auto oauth = session(std::move(config), source);
        return OAuthConnection{
            oauth, std::make_shared<GraphConnector>(oauth, true, environment(), std::move(options))};
    }
    case SourceKind::hubspot:
        return over(HubSpotConnector::make(clients_, secrets_, source.id, environment(), endpoints_.oauth));
    case SourceKind::salesforce:
        return over(
            SalesforceConnector::make(clients_, secrets_, source.id, environment(), endpoints_.oauth));
    case SourceKind::zoho:
        return over(ZohoConnector::make(clients_, secrets_, source.id, environment(), endpoints_.oauth));
    default:
        // Reached for local, Apple Calendar, Outlook for Mac, Kestrune, Monday and Act sources,
        // which make builds without an OAuth session.
        return std::nullopt;
    }
}

} // namespace harbinet
