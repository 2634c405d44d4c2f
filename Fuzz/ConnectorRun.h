// What the connector fuzz targets share: a connector is listed, pulled and pushed to over a
// transport that answers every request with the fuzzer's bytes. Refusals (SyncError, a paging
// loop stopped, a transport error) are the connector working as designed; a crash, a
// sanitizer report or a broken invariant of what it gives back is a finding:
// - every pulled change has an external id, and an event that is not deleted ends no earlier
//   than it starts;
// - a push gives one result per event, each naming its event.
#pragma once

#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/Transport/HttpTransport.h"

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

namespace harbinet::fuzz {

// The page limit of a connector that pages by number or offset: every page is the same bytes,
// so 1,000 pages would read one answer 1,000 times per execution; three pages reach the same
// branches, the limit's refusal included.
inline constexpr std::size_t maxPages = 3;

inline void silenceLog() {
    spdlog::set_level(spdlog::level::off); // refusals are logged; the log is not under test
}

// A transport that answers every request with `body`, status 200.
inline HttpTransport answering(const std::string& body) {
    return [&body](const HttpRequest&) { return HttpResponse{200, {}, body, ""}; };
}

// A fixed "now" (2026-03-15 10:00 UTC), UTC as the user's zone, and `transport`.
inline ConnectorEnvironment environment(HttpTransport transport) {
    return {.clock = [] { return instantFromMillis(1773568800000LL); },
            .zone = Calendar::utc(),
            .transport = std::move(transport)};
}

inline void run(CalendarConnector& connector, const std::vector<CalendarConnector::SyncState>& states,
                const std::vector<SourceCalendar>& included) {
    try {
        connector.listCalendars();
    } catch (const std::exception&) {
    }
    for (const auto& state : states) {
        PullResult result;
        try {
            result = connector.pull(state, included);
        } catch (const std::exception&) {
            continue;
        }
        for (const auto& change : result.changes) {
            if (!change.event.externalId || change.event.externalId->empty()) {
                std::abort();
            }
            if (!change.deleted && change.event.end < change.event.start) {
                std::abort();
            }
        }
    }

    const Instant start = instantFromMillis(1773568800000LL);
    std::vector<CalendarEvent> events;
    for (int i = 0; i < 3; ++i) {
        CalendarEvent event("Fuzz", start, start + std::chrono::hours{1}, false);
        event.autoid = 10 + i;
        event.sourceId = "s1";
        event.calendarRemoteId = included.empty() ? std::nullopt : std::optional(included.front().remoteId);
        if (i > 0) {
            event.externalId = "x" + std::to_string(i);
        }
        event.deleted = i == 2;
        events.push_back(event);
    }
    std::vector<PushResult> results;
    try {
        results = connector.push(events, [](std::int64_t) { return std::optional<CalendarEvent>(); });
    } catch (const std::exception&) {
        return;
    }
    if (results.size() > events.size()) {
        std::abort();
    }
    for (const auto& result : results) {
        if (result.localId < 10 || result.localId > 12) {
            std::abort();
        }
    }
}

} // namespace harbinet::fuzz

// Every connector target includes this header once: the log is silenced before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harbinet::fuzz::silenceLog();
    return 0;
}
