// The Kestrune pull: the change-stamp check, the paged table reads and what the rows become.
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/Kestrune/KestruneMapping.h"
#include "Sync/Connectors/Kestrune/KestruneText.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/TransportError.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using kestruneText::str;

std::optional<std::string> stateValue(const CalendarConnector::SyncState& state, const std::string& key) {
    const auto found = state.find(key);
    return found == state.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// A table is read again unless its high-water mark is known and its stamp is the one seen last.
bool unchanged(const CalendarConnector::SyncState& state, const std::string& hwmKey,
               const std::string& stampKey, const std::string& stamp) {
    return state.contains(hwmKey) && !stamp.empty() && stateValue(state, stampKey) == stamp;
}

bool isListOfObjects(const Json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const Json& row) { return row.is_object(); });
}

// One category per name, told apart in lower case; the last one named wins.
std::vector<Category> lastPerName(const std::vector<Category>& categories) {
    std::vector<Category> unique;
    std::map<std::string, std::size_t> positions;
    for (const auto& category : categories) {
        const auto [at, added] =
            positions.try_emplace(kestruneText::lowercased(category.name), unique.size());
        if (added) {
            unique.push_back(category);
        } else {
            unique[at->second] = category;
        }
    }
    return unique;
}

} // namespace

PullResult KestruneConnector::pull(const SyncState& state, const std::vector<SourceCalendar>&) {
    const KestruneAuth& auth = session_.auth();
    // Sent without a session: an unchanged account costs this one request and no login.
    const Json stamps = session_.post(
        "modified.php",
        {{"Username", auth.username}, {"Password", auth.passwordHash}, {"DeviceId", auth.deviceId}},
        KestruneSession::shortTimeout);
    const std::string modD = str(stamps, "ModifiedD");
    const std::string modY = str(stamps, "ModifiedY");
    const bool calendarUnchanged = unchanged(state, "hwm", "modD", modD);
    const bool categoriesUnchanged = unchanged(state, "catHwm", "modY", modY);

    PullResult result;
    result.newState = state;
    result.isComplete = false;
    if (calendarUnchanged && categoriesUnchanged) {
        return result;
    }

    std::size_t budget = maxRowsPerPull;
    std::vector<Category> categories;
    if (!categoriesUnchanged) {
        const Page page = getData("Category", stateValue(state, "catHwm"), budget);
        for (const auto& row : page.rows) {
            if (auto category = kestruneMapping::category(row)) {
                categories.push_back(std::move(*category));
            }
        }
        if (page.hwm) {
            result.newState["catHwm"] = *page.hwm;
        }
        result.newState["modY"] = modY;
    }
    if (!calendarUnchanged) {
        const Page page = getData("Calendar", stateValue(state, "hwm"), budget);
        const Instant now = environment_.now();
        for (const auto& row : page.rows) {
            // This computer's own uploads are already here; an empty device id names no one.
            if (!auth.deviceId.empty() && str(row, "DeviceId") == auth.deviceId) {
                continue;
            }
            auto change = kestruneMapping::remoteEvent(row, now);
            if (!change) {
                continue;
            }
            result.changes.push_back(std::move(*change));
            const auto named = kestruneMapping::categoryColors(row);
            categories.insert(categories.end(), named.begin(), named.end());
        }
        if (page.hwm) {
            result.newState["hwm"] = *page.hwm;
        }
        result.newState["modD"] = modD;
    }
    result.categories = lastPerName(categories);
    return result;
}

KestruneConnector::Page KestruneConnector::getData(const std::string& table,
                                                   const std::optional<std::string>& since,
                                                   std::size_t& budget) {
    Page page{{}, since};
    std::size_t offset = 0;
    std::size_t pageSize = largestPage;
    // An incremental read expects few rows and asks for a small first page.
    std::size_t limit = since ? 10 : pageSize;
    PagingGuard guard("Kestrune");
    std::set<std::string> seen; // the id and "Modified" text of every row read
    for (;;) {
        // A page asked again with fewer rows is a new request, not a repeated one.
        guard.nextPage(offset == 0 && limit == (since ? 10 : largestPage)
                           ? std::string()
                           : std::to_string(offset) + "/" + std::to_string(limit));
        // "Limit" and "Offset" are texts on the wire; every page asks from the same mark.
        Json fields = {
            {"Table", table}, {"Limit", std::to_string(limit)}, {"Offset", std::to_string(offset)}};
        if (since) {
            fields["Modified"] = *since;
        }
        Json answer;
        try {
            answer = session_.call("getdata.php", fields);
        } catch (const TransportError& error) {
            if (error.code() != TransportError::Code::responseTooLarge || limit == 1) {
                throw;
            }
            pageSize = std::max<std::size_t>(1, limit / 2);
            limit = pageSize;
            continue;
        }
        const auto found = answer.find(table);
        // Read as an empty page, an answer without the table's rows would end the read and
        // save the table's stamp, so the next pull would skip the rows never read.
        if (found == answer.end() || !isListOfObjects(*found)) {
            throw SyncError::server(std::string("Kestrune didn't answer with a list of ") +
                                    (table == "Category" ? "categories." : "events."));
        }
        const std::size_t count = found->size();
        // A longer page is not the one asked for: its offset arithmetic would skip or repeat
        // rows, and a service that sends any length it likes could fill memory without end.
        if (count > limit) {
            throw SyncError::server("Kestrune sent more rows than asked for.");
        }
        if (count > budget) {
            throw SyncError::server("Kestrune sent more rows than Harbinet reads in one sync (" +
                                    std::to_string(maxRowsPerPull) + ").");
        }
        budget -= count;
        std::size_t named = 0; // rows with an id, or category rows with a name
        for (Json& row : *found) {
            // Every page asks from the same mark, so a row comes again only when the service
            // served a page again; the page it stands for was never read.
            const std::string id = str(row, "Id");
            if (!id.empty() || (table == "Category" && kestruneMapping::category(row))) {
                ++named;
            }
            if (!id.empty()) {
                if (!seen.insert(id + '\n' + str(row, "Modified")).second) {
                    throw SyncError::server("Kestrune sent the same rows twice.");
                }
            }
            // The service's "yyyy-MM-dd HH:mm:ss" texts sort by time as plain byte strings.
            if (const std::string modified = str(row, "Modified");
                !modified.empty() && page.hwm.value_or(std::string()) < modified) {
                page.hwm = modified;
            }
            page.rows.push_back(std::move(row));
        }
        if (count < limit) {
            return page;
        }
        // A full page of rows without ids cannot be told from the same page served again, and
        // a service sending only those would keep the read going.
        if (named == 0) {
            throw SyncError::server("Kestrune sent rows without ids.");
        }
        offset += count;
        limit = pageSize;
    }
}

} // namespace harbinet
