// What one pull of a connector returns; the engine merges it into the store.
#pragma once

#include "Records/Category.h"
#include "Sync/Contract/RemoteEvent.h"

#include <map>
#include <string>
#include <vector>

namespace harbinet {

struct PullResult {
    std::vector<RemoteEvent> changes;            // masters and exceptions in any order
    std::map<std::string, std::string> newState; // saved with the source, handed to the next pull
    bool isComplete = false;                     // `changes` is the whole remote set: clean rows not
                                                 // mentioned are removed
    std::vector<std::string> resetCalendars;     // calendar remote ids whose clean rows are dropped first
    std::vector<Category> categories;            // upserted by name before the changes are applied

    friend bool operator==(const PullResult&, const PullResult&) = default;
};

} // namespace harbinet
