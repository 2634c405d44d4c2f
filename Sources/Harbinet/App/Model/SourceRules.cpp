// Source ids, the tick's due rule and the source of new events; see SourceRules.h.
#include "App/Model/SourceRules.h"

#include "Records/LocalSource.h"
#include "Util/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>

namespace harbinet::sourceRules {

std::string newSourceId(SourceKind kind, std::string_view uuidText) {
    if (kind == SourceKind::eventKit) {
        return "eventkit";
    }
    return std::string(sourceKind::rawValue(kind)) + "-" + std::string(uuidText.substr(0, 8));
}

int defaultInterval(SourceKind kind) {
    switch (kind) {
    case SourceKind::eventKit:
        return 0;
    case SourceKind::kestrune:
        return 5;
    default:
        return 15;
    }
}

bool isDueOnTick(const Source& source, Instant now, bool backoffExpired) {
    const auto interval = std::chrono::minutes{std::max(source.syncIntervalMin, 1)};
    // A source never synced counts as synced in the distant past.
    const bool neverSynced = !source.lastSync.has_value();
    const auto elapsed = neverSynced ? Milliseconds::max() : now - *source.lastSync;
    if (backoffExpired && elapsed >= interval) {
        return true;
    }
    return source.syncIntervalMin == 0 && elapsed >= std::chrono::seconds{60};
}

std::string shownSource(const std::vector<Source>& sources, const std::string& dataSource) {
    const bool enabled = std::any_of(sources.begin(), sources.end(), [&](const Source& s) {
        return s.id == dataSource && s.enabled;
    });
    return enabled ? dataSource : std::string("all");
}

std::string sourceForNewEvents(const std::vector<Source>& sources, const std::string& dataSource,
                               const std::optional<std::string>& defaultSourceForNew) {
    const auto find = [&](const std::string& id) {
        return std::find_if(sources.begin(), sources.end(), [&](const Source& s) { return s.id == id; });
    };
    if (dataSource != "all") {
        if (auto it = find(dataSource); it != sources.end() && it->enabled) {
            return it->id;
        }
    }
    if (defaultSourceForNew) {
        if (auto it = find(*defaultSourceForNew); it != sources.end()) {
            return it->id;
        }
    }
    return std::string(localSourceId);
}

int buildNumber(std::string_view text) {
    const auto value = parseDecimalInt64(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return 1001;
    }
    return static_cast<int>(*value);
}

} // namespace harbinet::sourceRules
