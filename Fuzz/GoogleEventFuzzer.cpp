// Reads arbitrary bytes as one item of a Google event list, maps it, writes the mapped event
// back as a body and reads that again. Any crash, sanitizer report or broken invariant (a
// change without an id, an event that ends before it starts, a body that does not read back
// as the same kind of event) is a finding.
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Util/DayKey.h"
#include "Util/OutsideJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace harbinet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)GoogleConnector::parseDateTime(text);

    // As the connector reads every answer.
    const auto parsed = outsideJson::parse(text);
    const nlohmann::json item = parsed ? *parsed : nlohmann::json();
    static const Calendar user = *Calendar::named("America/New_York");
    const Instant now = instantFromMillis(1773568800000LL);
    const auto change = GoogleConnector::remoteEvent(item, "cal", now, user);
    if (!change) {
        return 0;
    }
    if (!change->event.externalId || change->event.externalId->empty() ||
        (change->cancelledInstance && change->cancelledInstance->parentExternalId.empty())) {
        std::abort();
    }
    if (change->deleted || change->cancelledInstance) {
        return 0;
    }
    const auto& event = change->event;
    if (event.end < event.start) {
        std::abort();
    }
    // Dates are written with four-digit years; others cannot travel.
    const auto writable = [](Instant t) {
        const int year = DayKey::utc(t).year();
        return year >= 1 && year <= 9998;
    };
    if (!writable(event.start) || !writable(event.end)) {
        return 0;
    }
    auto body = GoogleConnector::body(event, std::nullopt, {}, "UTC");
    body["id"] = "again";
    // Text from the item may be invalid UTF-8; the push refuses such a body, so only a body
    // that encodes is read back.
    try {
        (void)body.dump();
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    const auto back = GoogleConnector::remoteEvent(body, "cal", now, user);
    if (!back || back->event.allDay != event.allDay || back->event.rrule != event.rrule) {
        std::abort();
    }
    return 0;
}
