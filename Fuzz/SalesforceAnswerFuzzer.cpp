// Reads arbitrary bytes as every Salesforce answer: the query pages of a first pull and of a
// pull of changes (a next-records link leads back to the same bytes, which the paging guard
// must stop), the deleted-records list and the answers to a create, an update and a delete.
// See ConnectorRun.h for what counts as a finding.
#include "ConnectorRun.h"
#include "Secrets/MemorySecretStore.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/OAuth/OAuthSession.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace harbinet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const HttpTransport transport = fuzz::answering(body);
    auto secrets = std::make_shared<MemorySecretStore>();
    auto session =
        std::make_shared<OAuthSession>(OAuthConfig::salesforce("cid", "secret"), secrets, "sf1", transport);
    session->store("token", "refresh", 3600);
    secrets->set("https://example.my.salesforce.com", "sf1.instance_url");
    SalesforceConnector connector(session, fuzz::environment(transport));

    std::vector<SourceCalendar> included(1);
    included[0].remoteId = "Event";
    fuzz::run(connector, {{}, {{"since", "2026-03-01T10:00:00Z"}}}, included);
    return 0;
}
