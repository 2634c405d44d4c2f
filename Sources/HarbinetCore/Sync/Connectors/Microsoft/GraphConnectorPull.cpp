// The Graph pull: master categories, then one calendar-view delta query per included calendar.
//
// A calendar is read in full (and listed for reset) when it has no saved delta link or the
// window's first month changed since the last pull; the monthly reset moves the window along,
// since a delta link keeps reporting the window it was made for. One 410 answer (the link has
// expired) restarts that calendar in full within the same pull, dropping what its earlier pages
// delivered and listing it for reset; a second one fails the pull.
#include "Sync/Connectors/Microsoft/GraphAddress.h"
#include "Sync/Connectors/Microsoft/GraphAnswer.h"
#include "Sync/Connectors/Microsoft/GraphConnector.h"
#include "Sync/Connectors/Microsoft/GraphMapping.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/TransportError.h"
#include "Util/DayKey.h"
#include "Util/UrlEncoding.h"

#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;

// Pages of at most 200 events, besides the default preferences (which a given "Prefer" replaces).
constexpr const char* pagePrefer =
    "odata.maxpagesize=200, outlook.timezone=\"UTC\", outlook.body-content-type=\"text\"";

std::string eventsFailed(int status) {
    return "Microsoft events failed (" + std::to_string(status) + ").";
}

} // namespace

std::vector<Category> GraphConnector::categories() const {
    HttpResponse response;
    try {
        response = request(address("/me/outlook/masterCategories"), "GET");
    } catch (const SyncError&) {
        return {}; // colours are a nicety; the events decide whether the pull succeeds
    } catch (const TransportError&) {
        return {};
    }
    if (response.status != 200) {
        return {};
    }
    std::vector<Category> categories;
    const Json list = graphAnswer::page(response.body);
    for (const Json& item : graphAnswer::requiredItems(list)) {
        if (auto category = graphMapping::category(item)) {
            categories.push_back(std::move(*category));
        }
    }
    return categories;
}

std::optional<std::string> GraphConnector::pullCalendar(const std::string& calendarId, std::string url,
                                                        const std::string& fullQuery,
                                                        std::vector<RemoteEvent>& changes,
                                                        std::vector<std::string>& resets) const {
    const Instant now = environment_.now();
    bool resetDone = false;
    PagingGuard guard("Microsoft");
    while (true) {
        checkLink(url);
        guard.nextPage(url);
        const HttpResponse response = request(url, "GET", std::nullopt, {{"Prefer", pagePrefer}});
        if (response.status == 410 && !resetDone) {
            resets.push_back(calendarId);
            std::erase_if(changes, [&](const RemoteEvent& change) {
                return change.event.calendarRemoteId == calendarId;
            });
            url = fullQuery;
            resetDone = true;
            guard = PagingGuard("Microsoft");
            continue;
        }
        if (response.status != 200) {
            throw SyncError::server(eventsFailed(response.status));
        }
        const Json page = graphAnswer::page(response.body);
        for (const Json& item : graphAnswer::items(page)) {
            if (auto change = graphMapping::remoteEvent(item, calendarId, zone_, now)) {
                changes.push_back(std::move(*change));
            }
        }
        guard.holding(changes.size(), environment_.recordsPerPull);
        if (const std::string* next = graphAnswer::text(page, "@odata.nextLink")) {
            url = *next;
            continue;
        }
        const std::string* delta = graphAnswer::text(page, "@odata.deltaLink");
        if (delta == nullptr) {
            return std::nullopt;
        }
        checkLink(*delta); // it is followed, token and all, on the next pull
        return *delta;
    }
}

PullResult GraphConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& included) {
    const Instant today = zone_.startOfDay(environment_.now());
    const Instant from = zone_.addMonths(today, -2);
    const Instant to = zone_.addMonths(today, 14);
    const std::string window = std::to_string(DayKey::from(from, zone_).value / 100);

    PullResult result;
    result.newState["window"] = window;
    result.categories = categories();

    const auto savedWindow = state.find("window");
    const bool sameWindow = savedWindow != state.end() && savedWindow->second == window;
    const std::string range = "/calendarView/delta?startDateTime=" + graphAddress::isoText(from) +
                              "&endDateTime=" + graphAddress::isoText(to);
    for (const auto& calendar : included) {
        if (calendar.remoteId.empty()) {
            continue; // no Graph calendar has an empty id
        }
        const std::string key = "delta." + calendar.remoteId;
        const std::string fullQuery =
            address("/me/calendars/" + urlEncoding::pathSegment(calendar.remoteId) + range);
        const auto saved = state.find(key);
        const bool incremental = sameWindow && saved != state.end();
        if (!incremental) {
            result.resetCalendars.push_back(calendar.remoteId);
        }
        const auto link = pullCalendar(calendar.remoteId, incremental ? saved->second : fullQuery, fullQuery,
                                       result.changes, result.resetCalendars);
        if (link) {
            result.newState[key] = *link;
        }
    }
    return result;
}

} // namespace harbinet
