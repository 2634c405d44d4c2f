// Turns a stored source into the connector of its kind, with the source's credentials from
// the secret store.
//
// A source whose credentials (or automation script) are missing gets no connector: the engine
// then does not sync it until a later registration finds them. An OAuth source counts as
// signed in while its session (keyed by the source id) holds a refresh token; `makeOAuth`
// gives its connection either way, for the sign-in itself.
#pragma once

#include "Records/Source.h"
#include "Sync/Connectors/ServiceEndpoints.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/Transport/HttpTransport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

class CalendarStore;
class OAuthSession;
struct OAuthConfig;
class SecretStore;
class SystemEventStore;

class ConnectorFactory final {
public:
    using SystemStoreMaker = std::function<std::shared_ptr<SystemEventStore>()>;

    // `store` must outlive the factory; the OAuth sessions share `secrets`. `systemStore` makes the system
    // calendar store of Apple Calendar sources (none: the platform's, which on Linux always denies access).
    ConnectorFactory(CalendarStore& store, std::shared_ptr<SecretStore> secrets, int build,
                     SystemStoreMaker systemStore = {});

    // What the cloud and CRM connectors reach their services with: the transport (HTTP::live
    // unless set), the client ids and secrets, and the service addresses. By default the
    // client configuration file in `resourceFolder()` with the environment's overrides.
    void setTransport(HttpTransport transport);
    const HttpTransport& transport() const { return transport_; }
    // What every connector is built with: the system clock, the machine's zone and the transport.
    ConnectorEnvironment environment() const;
    void setClientConfiguration(ClientConfiguration clients);
    const ClientConfiguration& clientConfiguration() const { return clients_; }
    const ServiceEndpoints& endpoints() const { return endpoints_; }
    ConnectorFactory(const ConnectorFactory&) = delete;
    ConnectorFactory& operator=(const ConnectorFactory&) = delete;

    // The connector for `source`, or null.
    std::shared_ptr<CalendarConnector> make(const Source& source) const;

    // An OAuth source's connector with the session it runs over, which the settings pane
    // signs in and then proves with one listing through the connector.
    struct OAuthConnection {
        std::shared_ptr<OAuthSession> session;
        std::shared_ptr<CalendarConnector> connector;
    };
    // None for a kind that does not sign in with OAuth.
    std::optional<OAuthConnection> makeOAuth(const Source& source) const;

    // The installed resources: "<executable>/../share/harbinet".
    static std::filesystem::path resourceFolder();
    // The Outlook automation script: installed, else (debug builds) in the source tree.
    static std::optional<std::filesystem::path> outlookScriptPath();

private:
    // The source's stored secret `field`; none when missing or empty.
    std::optional<std::string> secret(const Source& source, std::string_view field) const;
    std::shared_ptr<OAuthSession> session(OAuthConfig config, const Source& source) const;

    CalendarStore& store_;
    std::shared_ptr<SecretStore> secrets_;
    int build_;
    SystemStoreMaker systemStore_;
    HttpTransport transport_;
    ClientConfiguration clients_;
    ServiceEndpoints endpoints_;
};

} // namespace harbinet
