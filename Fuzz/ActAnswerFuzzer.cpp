// Reads arbitrary bytes as every Act! answer: the sign-in's token answer, the activity pages
// of a pull (an offset past a full page leads back to the same bytes, which the paging guard
// must stop) and the answers to a create, an update and a delete; then once more with a good
// token, so the bytes also reach the requests after the sign-in. See ConnectorRun.h for what
// counts as a finding; a token the connector accepted that holds anything but the bearer
// token characters is one too.
#include "ConnectorRun.h"
#include "Sync/Connectors/Act/ActCloudConnector.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace harbinet;

namespace {

void runAct(const std::string& body, bool goodToken) {
    std::optional<std::string> bearer;
    const HttpTransport transport = [&](const HttpRequest& request) {
        if (request.url.ends_with("/authorize")) {
            return HttpResponse{200, {}, goodToken ? std::string("\"tok\"") : body, ""};
        }
        if (const auto header = request.header("Authorization")) {
            bearer = *header;
        }
        return HttpResponse{200, {}, body, ""};
    };
    ActCloudConnector connector("https://act.test", "db", "user", "password", fuzz::environment(transport),
                                ActCloudConnector::Options{.maxPages = fuzz::maxPages});
    std::vector<SourceCalendar> included(1);
    included[0].remoteId = "activities";
    fuzz::run(connector, {{}}, included);
    if (bearer) {
        for (const char c : std::string_view(*bearer).substr(std::string_view("Bearer ").size())) {
            if (!std::isalnum(static_cast<unsigned char>(c)) &&
                std::string_view("-._~+/=").find(c) == std::string_view::npos) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    runAct(body, false);
    runAct(body, true);
    return 0;
}
