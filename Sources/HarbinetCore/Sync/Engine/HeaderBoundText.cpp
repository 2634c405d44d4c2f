// The check of header-bound text, for the engine and the sign-in paths.
#include "Sync/Engine/HeaderBoundText.h"

#include "Sync/Engine/SyncError.h"

#include <algorithm>
#include <optional>
#include <string>

namespace harbinet::headerBoundText {
namespace {

std::string refusal(std::string_view service) {
    return std::string(service) + " sent an id, version tag or sync mark that can't be used.";
}

bool acceptable(const std::optional<std::string>& text) {
    return !text || acceptable(*text);
}

bool acceptable(const RemoteEvent& change) {
    return acceptable(change.event.externalId) && acceptable(change.event.etag) &&
           acceptable(change.event.calendarRemoteId) && acceptable(change.parentExternalId) &&
           (!change.cancelledInstance || acceptable(change.cancelledInstance->parentExternalId));
}

} // namespace

bool acceptable(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

void check(const std::vector<RemoteCalendar>& calendars, std::string_view service) {
    for (const auto& calendar : calendars) {
        if (!acceptable(calendar.remoteId)) {
            throw SyncError::server(refusal(service));
        }
    }
}

void check(const PullResult& pulled, std::string_view service) {
    const bool changesAcceptable = std::all_of(pulled.changes.begin(), pulled.changes.end(),
                                               [](const RemoteEvent& c) { return acceptable(c); });
    const bool stateAcceptable = std::all_of(pulled.newState.begin(), pulled.newState.end(),
                                             [](const auto& entry) { return acceptable(entry.second); });
    if (!changesAcceptable || !stateAcceptable) {
        throw SyncError::server(refusal(service));
    }
}

void check(std::vector<PushResult>& results, std::string_view service) {
    for (auto& result : results) {
        if (acceptable(result.externalId) && acceptable(result.etag) &&
            (!result.replacement || acceptable(*result.replacement))) {
            continue;
        }
        result = PushResult{result.localId, std::nullopt, std::nullopt, false, refusal(service)};
    }
}

} // namespace harbinet::headerBoundText
