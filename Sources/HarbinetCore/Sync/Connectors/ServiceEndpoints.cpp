// Loading the service addresses: one table of keys and the fields they set.
#include "Sync/Connectors/ServiceEndpoints.h"

#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/Monday/MondayConnector.h"

#include <utility>

namespace harbinet {
namespace {

struct Setting {
    const char* key;
    std::string ServiceEndpoints::*field = nullptr;
    std::string OAuthEndpoints::*oauthField = nullptr;
};

constexpr Setting kSettings[] = {
    {"HBT_ENDPOINT_GOOGLE_AUTHORIZATION", nullptr, &OAuthEndpoints::googleAuthorization},
    {"HBT_ENDPOINT_GOOGLE_TOKEN", nullptr, &OAuthEndpoints::googleToken},
    {"HBT_ENDPOINT_MICROSOFT_LOGIN", nullptr, &OAuthEndpoints::microsoftLogin},
    {"HBT_ENDPOINT_HUBSPOT_APP", nullptr, &OAuthEndpoints::hubspotApp},
    {"HBT_ENDPOINT_HUBSPOT_API", nullptr, &OAuthEndpoints::hubspotApi},
    {"HBT_ENDPOINT_SALESFORCE_LOGIN", nullptr, &OAuthEndpoints::salesforceLogin},
    {"HBT_ENDPOINT_ZOHO_ACCOUNTS", nullptr, &OAuthEndpoints::zohoAccounts},
    {"HBT_ENDPOINT_ZOHO_REDIRECT_PAGE", nullptr, &OAuthEndpoints::zohoRedirectPage},
    {"HBT_ENDPOINT_KESTRUNE", &ServiceEndpoints::kestrune, nullptr},
    {"HBT_ENDPOINT_MONDAY", &ServiceEndpoints::monday, nullptr},
};

} // namespace

ServiceEndpoints ServiceEndpoints::load(const ClientConfiguration& configuration,
                                        const ClientConfiguration::Environment& environment) {
    ServiceEndpoints endpoints;
    endpoints.kestrune = std::string(KestruneConnector::defaultBaseURL);
    endpoints.monday = std::string(MondayConnector::Options().endpoint);
    for (const Setting& setting : kSettings) {
        std::string value = configuration.value(setting.key);
        if (environment) {
            if (auto fromEnvironment = environment(setting.key); fromEnvironment && !fromEnvironment->empty()) {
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
    return endpoints;
}

} // namespace harbinet
