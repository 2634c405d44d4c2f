// What a mock service takes from its test: which requests count as signed in, the ids it gives
// the records it creates, and the clock it stamps changes with.
#pragma once

#include "Support/MockHttpServer.h"
#include "Util/Instant.h"

#include <functional>
#include <string>

namespace harbinet::test {

struct MockServiceOptions {
    // The request carries an access token the service takes.
    std::function<bool(const RecordedRequest&)> authorised;
    // The id the service gives the n-th record created through it.
    std::function<std::string(int)> createdId;
    // The time the service stamps a change with, called once a change.
    std::function<Instant()> stamp;
};

} // namespace harbinet::test
