// Reads arbitrary bytes as a Microsoft Graph answer: every item of its "value" list through the
// calendar, category and event readers, the raw text through the time parser, the origin test
// and the path-segment encoder. Any crash or sanitizer report is a finding, and so is a broken
// invariant: a change without an external id, an event ending before it starts, or an encoded
// segment holding a character that could leave the segment.
#include "Sync/Connectors/Microsoft/GraphAddress.h"
#include "Sync/Connectors/Microsoft/GraphAnswer.h"
#include "Sync/Connectors/Microsoft/GraphMapping.h"
#include "Sync/Contract/SyncError.h"
#include "Util/UrlEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace harbinet;

namespace {

void checkChange(const std::optional<RemoteEvent>& change) {
    if (!change) {
        return;
    }
    if (!change->event.externalId || change->event.externalId->empty() ||
        change->event.end < change->event.start) {
        std::abort();
    }
}

void checkSegment(std::string_view text) {
    for (const char c : urlEncoding::pathSegment(text)) {
        if (c == '/' || c == '?' || c == '#' || c == ' ' || static_cast<unsigned char>(c) < 0x21 ||
            static_cast<unsigned char>(c) > 0x7E) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    graphMapping::parseUTC(text);
    graphAddress::sameOrigin(text, "https://graph.microsoft.com/v1.0");
    checkSegment(text);

    static const Calendar zone = Calendar::namedOr("Europe/Berlin", Calendar::utc());
    nlohmann::json page;
    try {
        page = graphAnswer::page(text);
        for (const auto& item : graphAnswer::items(page)) {
            graphMapping::calendar(item);
            graphMapping::category(item);
            checkChange(graphMapping::remoteEvent(item, "calendar", zone, Instant{}));
        }
    } catch (const SyncError&) {
        return 0; // not a page: the connector refuses it by design
    }
    graphAnswer::text(page, "@odata.nextLink");
    return 0;
}
