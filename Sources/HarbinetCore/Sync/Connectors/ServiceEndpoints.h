// Where every outside service is reached: the OAuth providers and each connector's API.
//
// Each address is a setting whose default is the service's real address. The application reads
// overrides from its client configuration ("harbinet-client.conf" beside the program) and from
// the environment, under the keys below, so that a test installation (the self-test in CI, a
// developer's mock server on 127.0.0.1) can point the whole program elsewhere. The transport
// still refuses plain http anywhere but the loopback address.
#pragma once

#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/OAuth/OAuthEndpoints.h"

#include <string>

namespace harbinet {

struct ServiceEndpoints {
    OAuthEndpoints oauth;
    // The calendar API's base, ending in "/".
    std::string googleApi;
    // The Graph root with its version path, without a trailing "/".
    std::string graph;
    // Our sync service's page that carries a HubSpot sign-in's tokens back.
    std::string hubspotHelperPage;
    std::string kestrune;
    std::string monday;
    std::string updateCheckin;  // the daily check-in, without its query
    std::string updateDownload; // the installer download

    // The real addresses, each replaced by the environment variable or configuration value of
    // its key ("HBT_ENDPOINT_" and the service's name, e.g. "HBT_ENDPOINT_GOOGLE_TOKEN") when
    // that is not empty. An environment variable wins over the file.
    static ServiceEndpoints
    load(const ClientConfiguration& configuration,
         const ClientConfiguration::Environment& environment = ClientConfiguration::processEnvironment);
};

} // namespace harbinet
