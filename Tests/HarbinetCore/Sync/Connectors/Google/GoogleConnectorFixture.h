// A Google connector over a fake transport, with a settable clock and the user in New York,
// for the request-level tests of the calendar list, the pull and the push.
#pragma once

#include "GoogleTestSession.h"
#include "Support/FakeHttpTransport.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Contract/SyncError.h"
#include "Util/DayKey.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace harbinet::test {

inline constexpr const char* googleTestApi = "http://127.0.0.1:9/calendar/v3/";

inline Instant utcTime(int year, int month, int day, int hour = 0, int minute = 0) {
    return Instant{DayKey::from(year, month, day).days()} + std::chrono::hours{hour} +
           std::chrono::minutes{minute};
}

class GoogleConnectorFixture : public ::testing::Test {
protected:
    GoogleConnectorFixture()
        : connector(googleTestSession(http.transport(), secrets), true,
                    ConnectorEnvironment{.clock = [this] { return now; },
                                         .zone = Calendar::named("America/New_York")},
                    GoogleConnector::Options{.api = std::string(googleTestApi)}) {}

    // What a server saw of each request, in order.
    std::vector<RecordedRequest> seen() const {
        std::vector<RecordedRequest> requests;
        for (const auto& request : http.requests()) {
            requests.push_back(FakeHttpTransport::recorded(request));
        }
        return requests;
    }

    // Runs `call` and expects it to throw a SyncError of kind server with `text`.
    static void expectServerError(const std::function<void()>& call, const std::string& text) {
        try {
            call();
            ADD_FAILURE() << "no error; expected " << text;
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::server);
            EXPECT_EQ(error.errorDescription(), text);
        }
    }

    Instant now = utcTime(2026, 3, 15, 10);
    FakeHttpTransport http;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    GoogleConnector connector;
};

} // namespace harbinet::test
