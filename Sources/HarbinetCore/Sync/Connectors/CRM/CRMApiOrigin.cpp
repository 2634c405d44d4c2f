// The API-root check of the CRM connectors, over the same URL parser the transport uses.
#include "Sync/Connectors/CRM/CRMApiOrigin.h"

#include "Sync/OAuth/ParsedUrl.h"

namespace harbinet::CRM {

std::optional<std::string> apiOrigin(std::string_view address) {
    const auto parsed = ParsedUrl::parse(address);
    if (!parsed || !(parsed->path.empty() || parsed->path == "/") || !parsed->query.empty() ||
        !parsed->fragment.empty() || address.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    const bool secure =
        parsed->scheme == "https" || (parsed->scheme == "http" && parsed->host == "127.0.0.1");
    if (!secure) {
        return std::nullopt;
    }
    return parsed->origin();
}

} // namespace harbinet::CRM
