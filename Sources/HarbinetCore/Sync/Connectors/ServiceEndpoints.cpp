// Loading the service addresses: one table of keys and the fields they set.
#include "Sync/Connectors/ServiceEndpoints.h"

#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/Microsoft/GraphConnectorOptions.h"
#include "Sync/Connectors/Monday/MondayConnector.h"
#include "Updates/UpdateCheck.h"

#include <algorithm>
#include <utility>

namespace harbinet {
namespace {

// Builds the full set of service addresses in three steps: defaults first, then overrides by key,
// then adjustments to the final values. Each table row pairs a key with a pointer to the member it
// sets, so a single loop in `load` handles every address. Two pointer types are needed because the
// sign-in addresses live in the nested `oauth` object and the others directly in
// `ServiceEndpoints`. The slash and host-list steps must come after the loop, since they work on
// whatever address won.
struct Setting {
    const char* key;
    std::string ServiceEndpoints::*field = nullptr;
    std::string OAuthEndpoints::*oauthField = nullptr;
};

// Exactly one of the two pointers is set in each row. The loop tests only `field` and otherwise
// goes through `oauthField`, so a row with neither would use a null member pointer.
constexpr Setting kSettings[] = {
    {"HBT_ENDPOINT_GOOGLE_AUTHORIZATION", nullptr, &OAuthEndpoints::googleAuthorization},
    {"HBT_ENDPOINT_GOOGLE_TOKEN", nullptr, &OAuthEndpoints::googleToken},
    {"HBT_ENDPOINT_MICROSOFT_LOGIN", nullptr, &OAuthEndpoints::microsoftLogin},
    {"HBT_ENDPOINT_HUBSPOT_APP", nullptr, &OAuthEndpoints::hubspotApp},
    {"HBT_ENDPOINT_HUBSPOT_API", nullptr, &OAuthEndpoints::hubspotApi},
    {"HBT_ENDPOINT_SALESFORCE_LOGIN", nullptr, &OAuthEndpoints::salesforceLogin},
    {"HBT_ENDPOINT_ZOHO_ACCOUNTS", nullptr, &OAuthEndpoints::zohoAccounts},
    {"HBT_ENDPOINT_ZOHO_REDIRECT_PAGE", nullptr, &OAuthEndpoints::zohoRedirectPage},
    {"HBT_ENDPOINT_ZOHO_API", nullptr, &OAuthEndpoints::zohoApi},
    {"HBT_ENDPOINT_GOOGLE_API", &ServiceEndpoints::googleApi, nullptr},
    {"HBT_ENDPOINT_GRAPH", &ServiceEndpoints::graph, nullptr},
    {"HBT_ENDPOINT_HUBSPOT_HELPER", &ServiceEndpoints::hubspotHelperPage, nullptr},
    {"HBT_ENDPOINT_KESTRUNE", &ServiceEndpoints::kestrune, nullptr},
    {"HBT_ENDPOINT_MONDAY", &ServiceEndpoints::monday, nullptr},
    {"HBT_ENDPOINT_UPDATE_CHECKIN", &ServiceEndpoints::updateCheckin, nullptr},
    {"HBT_ENDPOINT_UPDATE_DOWNLOAD", &ServiceEndpoints::updateDownload, nullptr},
};

} // namespace

ServiceEndpoints ServiceEndpoints::load(const ClientConfiguration& configuration,
                                        const ClientConfiguration::Environment& environment) {
    ServiceEndpoints endpoints;
    // Only the connector and update addresses get their defaults here; `oauth` keeps the values it
    // was constructed with.
    endpoints.googleApi = std::string(GoogleConnector::defaultApi);
    endpoints.graph = std::string(GraphConnectorOptions::defaultGraphRoot);
    endpoints.hubspotHelperPage = std::string(HubSpotConnector::defaultHelperPage);
    endpoints.kestrune = std::string(KestruneConnector::defaultBaseURL);
    endpoints.monday = std::string(MondayConnector::Options().endpoint);
    endpoints.updateCheckin = std::string(UpdateCheck::checkinURL);
    endpoints.updateDownload = UpdateCheck::downloadURL();
    for (const Setting& setting : kSettings) {
        std::string value = configuration.value(setting.key);
        if (environment) {
            // A variable set to empty text leaves the configuration's value in place, so it can't
            // blank out an address.
            if (auto fromEnvironment = environment(setting.key);
                fromEnvironment && !fromEnvironment->empty()) {
                value = std::move(*fromEnvironment);
            }
        }
        if (value.empty()) {
            continue;
        }
        if (setting.field) {
            endpoints.*setting.field = value;
        } else {
            endpoints.oauth.*setting.oauthField = value;
        }
    }
    // The connectors join paths to these two in their own ways.
    if (!endpoints.googleApi.ends_with('/')) {
        endpoints.googleApi += '/';
    }
    // A root ending in "v1.0//" becomes "v1.0"; the loop also ends on an empty string, which has
    // no "/" to find.
    while (endpoints.graph.ends_with('/')) {
        endpoints.graph.pop_back();
    }
    // An API address set here is one the installation chose, so a sign-in may name it too.
    auto& zohoHosts = endpoints.oauth.zohoApiHosts;
    // ZohoConnector::apiOrigin refuses an address whose origin is not in this list, even the
    // configured default, so an override left out here would stop every Zoho request.
    if (std::find(zohoHosts.begin(), zohoHosts.end(), endpoints.oauth.zohoApi) == zohoHosts.end()) {
        zohoHosts.push_back(endpoints.oauth.zohoApi);
    }
    return endpoints;
}

} // namespace harbinet
