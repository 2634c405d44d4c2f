// What every connector takes from the application around it: the clock, the user's zone and
// the transport its requests travel by.
//
// The application passes the system clock, the zone of the moment and the live transport;
// tests and fuzz targets pass a fixed clock, a named zone and a transport that answers from a
// loopback server or from the fuzzer's bytes. Connectors over an OAuth session send through the
// session, which was built over the same transport; connectors that send no HTTP request (the
// system calendar, the Outlook script) leave it empty. A plain value: copied into each connector,
// read from any thread, never changed after; nothing throws.
#pragma once

#include "Sync/Transport/HttpTransport.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace harbinet {

struct ConnectorEnvironment {
    // "Now": pull windows, saved points and the stamps of mapped events. Empty: the system clock.
    std::function<Instant()> clock = currentInstant;
    // The user's zone. None: the machine's zone at each use, so a change of zone while the
    // application runs reaches the next sync.
    std::optional<Calendar> zone = std::nullopt;
    // How requests reach the service. (Every member has an initialiser, so a designated
    // initialiser may name only some.)
    HttpTransport transport = {};
    // The most records one pull may hold before its merge (see PagingGuard::holding): a
    // service that answers with page after page would otherwise fill memory before anything is
    // merged. A hundred thousand events are far more than a calendar's sync brings.
    std::size_t recordsPerPull = 100'000;

    Instant now() const { return clock ? clock() : currentInstant(); }
    Calendar userZone() const { return zone ? *zone : Calendar::current(); }
};

} // namespace harbinet
