// One place events come from or sync with.
#include "Records/Source.h"

#include <utility>

namespace harbinet {

// The fallback name is copied from the kind's table row into an owned string, so a local source
// given no name becomes "On This Computer". Text parameters arrive by value and are moved into the
// members.
Source::Source(std::string id_, SourceKind kind_, std::optional<std::string> displayName_,
               std::string account_, bool enabled_, int syncIntervalMin_,
               std::map<std::string, std::string> syncState_, std::optional<Instant> lastSync_,
               std::optional<std::string> lastError_)
    : id(std::move(id_)), kind(kind_),
      displayName(displayName_ ? std::move(*displayName_) : std::string(sourceKind::displayName(kind_))),
      account(std::move(account_)), enabled(enabled_), syncIntervalMin(syncIntervalMin_),
      syncState(std::move(syncState_)), lastSync(lastSync_), lastError(std::move(lastError_)) {}

} // namespace harbinet
