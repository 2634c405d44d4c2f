// Reads arbitrary bytes as every monday.com answer: the board list, the item pages of a pull
// (a cursor leads back to the same bytes, which the paging guard must stop), a board's
// columns and the answers to a create, a change and a delete. See ConnectorRun.h for what
// counts as a finding.
#include "ConnectorRun.h"
#include "Sync/Connectors/Monday/MondayConnector.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace harbinet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const HttpTransport transport = fuzz::answering(body);
    MondayConnector connector("token", fuzz::environment(transport),
                              MondayConnector::Options{.endpoint = "https://api.test/v2"});

    std::vector<SourceCalendar> included(1);
    included[0].remoteId = "123";
    fuzz::run(connector, {{}}, included);
    return 0;
}
