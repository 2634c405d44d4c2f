// Limits of a libcurl transport made by HTTP::makeLive.
#pragma once

#include "Util/Instant.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace harbinet {

struct HttpLiveOptions {
    // For a request that sets no time-out: the whole exchange, connection included.
    Milliseconds defaultTimeout{60'000};
    // For a request that sets no cap: the largest decoded answer body accepted.
    std::size_t maxResponseBytes = 32u * 1024u * 1024u;
    // Redirects followed before giving up with tooManyRedirects.
    int maxRedirects = 10;
    // When set to true, transfers under way end with `cancelled` and new ones fail at once.
    std::shared_ptr<const std::atomic<bool>> abortFlag;

    friend bool operator==(const HttpLiveOptions&, const HttpLiveOptions&) = default;
};

} // namespace harbinet
