// The check of header-bound text, for the engine and the sign-in paths.
#include "Sync/Contract/HeaderBoundText.h"

#include "Sync/Contract/SyncError.h"

#include <algorithm>
#include <optional>
#include <string>

namespace harbinet::headerBoundText {
namespace {

std::string refusal(std::string_view service) {
    return std::string(service) + " sent an id, version tag or sync mark that can't be used.";
}

bool absentOrAcceptable(const std::optional<std::string>& text) {
    return !text || acceptable(std::string_view(*text));
}

bool changeAcceptable(const RemoteEvent& change) {
    return absentOrAcceptable(change.event.externalId) && absentOrAcceptable(change.event.etag) &&
           absentOrAcceptable(change.event.calendarRemoteId) && absentOrAcceptable(change.parentExternalId) &&
           (!change.cancelledInstance ||
            acceptable(std::string_view(change.cancelledInstance->parentExternalId)));
}

} // namespace

bool acceptable(std::string_view text) {
    // A header field's value may hold a horizontal tab (RFC 9110 section 5.5); any other
    // control character could end the line or the request.
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

void check(const std::vector<RemoteCalendar>& calendars, std::string_view service) {
    for (const auto& calendar : calendars) {
        if (!acceptable(std::string_view(calendar.remoteId))) {
            throw SyncError::server(refusal(service));
        }
    }
}

void check(const PullResult& pulled, std::string_view service) {
    const bool changesAcceptable = std::all_of(pulled.changes.begin(), pulled.changes.end(),
                                               [](const RemoteEvent& c) { return changeAcceptable(c); });
    const bool stateAcceptable =
        std::all_of(pulled.newState.begin(), pulled.newState.end(),
                    [](const auto& entry) { return acceptable(std::string_view(entry.second)); });
    if (!changesAcceptable || !stateAcceptable) {
        throw SyncError::server(refusal(service));
    }
}

void check(std::vector<PushResult>& results, std::string_view service) {
    for (auto& result : results) {
        if (absentOrAcceptable(result.externalId) && absentOrAcceptable(result.etag) &&
            (!result.replacement || changeAcceptable(*result.replacement))) {
            continue;
        }
        result = PushResult{result.localId, std::nullopt, std::nullopt, false, refusal(service)};
    }
}

} // namespace harbinet::headerBoundText
