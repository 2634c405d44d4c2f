// Reads arbitrary bytes as every Zoho answer: the module list, the record and deletion pages
// of a first pull and of a pull of changes (a page number leads back to the same bytes, which
// the paging guard must stop) and the answers to a create, an update and a delete. See
// ConnectorRun.h for what counts as a finding.
#include "ConnectorRun.h"
#include "Secrets/MemorySecretStore.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Sync/OAuth/OAuthSession.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace harbinet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const HttpTransport transport = fuzz::answering(body);
    auto secrets = std::make_shared<MemorySecretStore>();
    auto session = std::make_shared<OAuthSession>(OAuthConfig::zoho("cid", "secret", {"ZohoCRM.modules.ALL"}),
                                                  secrets, "z1", transport);
    session->store("token", "refresh", 3600);
    ZohoConnector connector(session, fuzz::environment(transport),
                            ZohoConnector::Options{.maxPages = fuzz::maxPages});

    std::vector<SourceCalendar> included(2);
    included[0].remoteId = "Events";
    included[1].remoteId = "Tasks";
    fuzz::run(connector, {{}, {{"since.Events", "2026-03-01T10:00:00+00:00"}}}, included);
    return 0;
}
