// The outcome of pushing one local event, naming the event by its local id.
#pragma once

#include "Sync/Contract/RemoteEvent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace harbinet {

struct PushResult {
    std::int64_t localId = 0;              // the autoid of the pushed event
    std::optional<std::string> externalId; // the remote id the item now has; none keeps the stored one
    std::optional<std::string> etag;       // the item's new version tag; none keeps the stored one
    // The remote item is gone (or the connector gives the local row up); the row is removed for
    // good. For a row with an external id that the user changed rather than deleted, this means the
    // service no longer has the item (a 404 or 410 to the update): the user's version is then kept
    // among the deleted events, and the user told.
    bool deleted = false;
    std::optional<std::string> error; // why the event could not be pushed; it then stays dirty
    // The source refused the change because its own copy had changed meanwhile, and this is that
    // copy (with its current version tag), or its deletion. The engine takes it over the local
    // row, clean, so the next edit starts from the source's version instead of failing against
    // the stale tag for ever; `error` still tells the user their change was not sent.
    std::optional<RemoteEvent> replacement;

    PushResult() = default;
    // The first five fields in order; a replacement is set afterwards, on a conflict only.
    PushResult(std::int64_t localId, std::optional<std::string> externalId, std::optional<std::string> etag,
               bool deleted, std::optional<std::string> error)
        : localId(localId), externalId(std::move(externalId)), etag(std::move(etag)), deleted(deleted),
          error(std::move(error)) {}

    friend bool operator==(const PushResult&, const PushResult&) = default;
};

} // namespace harbinet
