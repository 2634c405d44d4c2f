// One place events come from or sync with. The source "local" always exists.
#pragma once

#include "Records/SourceKind.h"
#include "Util/Instant.h"

#include <map>
#include <optional>
#include <string>

namespace harbinet {

struct Source {
    std::string id; // "local" for the local source
    SourceKind kind = SourceKind::local;
    std::string displayName;
    std::string account; // signed-in account, or empty
    bool enabled = true;
    int syncIntervalMin = 0;                      // minutes between automatic syncs
    std::map<std::string, std::string> syncState; // the connector's private state (JSON in the table)
    std::optional<Instant> lastSync;
    std::optional<std::string> lastError;

    Source() = default;
    // `displayName` none takes the kind's display name; an empty text stays empty.
    Source(std::string id, SourceKind kind, std::optional<std::string> displayName, std::string account,
           bool enabled, int syncIntervalMin, std::map<std::string, std::string> syncState = {},
           std::optional<Instant> lastSync = std::nullopt,
           std::optional<std::string> lastError = std::nullopt);

    friend bool operator==(const Source&, const Source&) = default;
};

} // namespace harbinet
