// The small decisions about sources the application model makes: ids of new sources, when a
// source is due for a sync on a tick, and which source new events go to.
#pragma once

#include "Records/Source.h"
#include "Records/SourceKind.h"
#include "Util/Instant.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet::sourceRules {

// "eventkit" for the one Apple Calendar source; else the kind's raw value, "-" and the first
// eight characters of `uuidText` (an upper-case UUID), e.g. "google-1A2B3C4D".
std::string newSourceId(SourceKind kind, std::string_view uuidText);

// The sync interval a new (or re-added) source gets: 0 for Apple Calendar, 5 for Kestrune,
// else 15 minutes.
int defaultInterval(SourceKind kind);

// Whether a tick at `now` syncs `source`: when its back-off has run out (`backoffExpired`) and
// its interval (at least one minute) has passed since its last sync; a source with interval 0
// is also synced once a minute has passed, whatever its back-off says.
bool isDueOnTick(const Source& source, Instant now, bool backoffExpired);

// The source new events go to: `dataSource` when it names an enabled source of `sources`,
// else `defaultSourceForNew` when it names any source of `sources`, else "local".
std::string sourceForNewEvents(const std::vector<Source>& sources, const std::string& dataSource,
                               const std::optional<std::string>& defaultSourceForNew);

// The source the views show for the stored "DataSource": that source when it names an enabled
// source of `sources`, else "all" (a removed or disabled source shows every source, as the
// tray's picker then does, rather than an empty calendar).
std::string shownSource(const std::vector<Source>& sources, const std::string& dataSource);

// The build number of a version text: a whole decimal integer with an optional sign and
// nothing else (no blanks, no overflow); anything else gives 1001.
int buildNumber(std::string_view text);

} // namespace harbinet::sourceRules
