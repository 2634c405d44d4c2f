// The outcome of pushing one local event, naming the event by its local id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace harbinet {

struct PushResult {
    std::int64_t localId = 0;              // the autoid of the pushed event
    std::optional<std::string> externalId; // the remote id the item now has; none keeps the stored one
    std::optional<std::string> etag;       // the item's new version tag; none keeps the stored one
    bool deleted = false;                  // the remote item is gone; the local row is removed for good
    std::optional<std::string> error;      // why the event could not be pushed; it then stays dirty

    friend bool operator==(const PushResult&, const PushResult&) = default;
};

} // namespace harbinet
