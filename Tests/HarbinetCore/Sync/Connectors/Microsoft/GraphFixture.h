// The Graph connector's test bench: a connector over a fake session and an in-process fake
// transport, a fixed "now" (Thursday 16 May 2024, 10:00 UTC) and the Berlin zone, in which the
// pull window runs from 16 March 2024 to 16 July 2025 (window key 202403).
#pragma once

#include "Support/FakeGraphSession.h"
#include "Support/FakeHttpTransport.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Microsoft/GraphConnector.h"
#include "Sync/Contract/SyncError.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace harbinet::graphTest {

inline Instant utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0) {
    return Instant{date::sys_days{date::year{y} / date::month{m} / date::day{d}} + std::chrono::hours{h} +
                   std::chrono::minutes{mi}};
}

inline const std::string root = "http://127.0.0.1:8765/v1.0";
inline const Instant now = utc(2024, 5, 16, 10);
inline const std::string windowKey = "202403";
inline const std::string windowQuery = "startDateTime=2024-03-15T23:00:00Z&endDateTime=2025-07-15T22:00:00Z";

template <typename Operation> SyncError syncErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const SyncError& e) {
        return e;
    }
    ADD_FAILURE() << "no SyncError";
    return SyncError::server("<none>");
}

inline SourceCalendar included(const std::string& remoteId) {
    return SourceCalendar{"ms|" + remoteId, "ms", remoteId, remoteId, std::nullopt, true, false};
}

class GraphFixture : public ::testing::Test {
protected:
    GraphConnector connector(bool canWrite = true) {
        return GraphConnector(session, canWrite,
                              ConnectorEnvironment{.clock = [] { return now; }, .zone = test::berlin()},
                              GraphConnectorOptions{.graphRoot = root});
    }

    // The requests sent, as "METHOD path?query" lines.
    std::vector<std::string> sent() const {
        std::vector<std::string> lines;
        for (const auto& request : http.requests()) {
            const auto recorded = test::FakeHttpTransport::recorded(request);
            lines.push_back(recorded.method + " " + recorded.path +
                            (recorded.query.empty() ? "" : "?" + recorded.query));
        }
        return lines;
    }

    nlohmann::json sentBody(std::size_t index) const {
        return nlohmann::json::parse(http.requests().at(index).body);
    }

    test::FakeHttpTransport http;
    std::shared_ptr<test::FakeGraphSession> session =
        std::make_shared<test::FakeGraphSession>(http.transport(), "me@example.org");
};

} // namespace harbinet::graphTest
