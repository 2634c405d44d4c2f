// The model's options from the installation's settings. See InstalledModelOptions.h.
#include "Program/InstalledModelOptions.h"

#include "App/Model/ConnectorFactory.h"
#include "Sync/Connectors/ServiceEndpoints.h"
#include "Sync/OAuth/ClientConfiguration.h"

namespace harbinet {

ModelOptions installedModelOptions() {
    const ServiceEndpoints endpoints = ServiceEndpoints::load(
        ClientConfiguration::load(ConnectorFactory::resourceFolder() / ClientConfiguration::fileName));
    ModelOptions options;
    options.checkinAddress = endpoints.updateCheckin;
    options.downloadAddress = endpoints.updateDownload;
    return options;
}

} // namespace harbinet
