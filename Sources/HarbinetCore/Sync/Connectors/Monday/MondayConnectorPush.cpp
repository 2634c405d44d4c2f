// The monday.com write-back: new events become items, changed ones get their columns and then
// their name rewritten, deleted ones are deleted. A board's columns are asked for once per push
// (again after a failed try), since the values written depend on which columns it has.
//
// A change writes only what changed since the event's base: `change_multiple_column_values`
// sets the columns it is given and keeps the others, and the name is written only when the
// subject changed. An item deleted meanwhile answers "InvalidItemIdException": the event is then
// reported deleted, and the engine keeps the user's version.
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/CRM/CRMUpdate.h"
#include "Sync/Connectors/CRM/LostCreate.h"
#include "Sync/Connectors/Monday/MondayConnector.h"
#include "Sync/Connectors/Monday/MondayMapping.h"
#include "Sync/Contract/ChangedFields.h"
#include "Sync/Transport/TransportError.h"
#include "Util/InternetDateTime.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace harbinet {
namespace {

using Json = nlohmann::json;

constexpr const char* columnsDocument = "query ($b: [ID!]) { boards(ids: $b) { columns { id title type } } }";
constexpr const char* deleteDocument = "mutation ($i: ID!) { delete_item(item_id: $i) { id } }";
constexpr const char* changeColumnsDocument =
    "mutation ($b: ID!, $i: ID!, $v: JSON!) { change_multiple_column_values(board_id: $b, item_id: $i, "
    "column_values: $v, create_labels_if_missing: true) { id } }";
constexpr const char* renameDocument =
    "mutation ($b: ID!, $i: ID!, $n: String!) { change_simple_column_value(board_id: $b, item_id: $i, "
    "column_id: \"name\", value: $n) { id } }";
constexpr const char* itemsByNameDocument =
    "query ($b: ID!, $n: String!) { items_page_by_column_values(limit: 50, board_id: $b, columns: "
    "[{column_id: "
    "\"name\", column_values: [$n]}]) { items { id name created_at column_values { id value text } } } }";
constexpr const char* createDocument = "mutation ($b: ID!, $n: String!, $v: JSON!) { create_item(board_id: "
                                       "$b, item_name: $n, column_values: $v, "
                                       "create_labels_if_missing: true) { id } }";

// An item id as monday.com answers it, a number or a text; empty when it is neither.
std::string itemId(const std::optional<Json>& data) {
    if (!data) {
        return {};
    }
    const auto created = data->find("create_item");
    return created != data->end() ? CRM::text(*created, "id") : std::string();
}

// `level[key]` when `level` is an object holding a list there, else an empty list.
Json listAt(const Json& level, const char* key) {
    if (level.is_object()) {
        if (const auto it = level.find(key); it != level.end() && it->is_array()) {
            return *it;
        }
    }
    return Json::array();
}

// Whether a mutation's answer names the item it changed.
bool confirms(const std::optional<Json>& data, const char* mutation) {
    if (!data || !data->is_object()) {
        return false;
    }
    const auto it = data->find(mutation);
    return it != data->end() && it->is_object() && it->contains("id");
}

// Which event field each of the board's recognised columns carries.
std::vector<changedFields::FieldSource> columnSources(const MondayColumns& cols) {
    std::vector<changedFields::FieldSource> sources;
    const auto add = [&](const std::optional<MondayColumns::Column>& column, EventField field) {
        if (column) {
            sources.push_back({column->id, changedFields::fieldSet({field})});
        }
    };
    add(cols.start, EventField::timing);
    add(cols.end, EventField::timing);
    add(cols.comments, EventField::note);
    add(cols.location, EventField::location);
    add(cols.status, EventField::completed);
    add(cols.type, EventField::categories);
    return sources;
}

// Whether an item's column `id` (as `column_values` lists it, the value a JSON text) holds
// every member of `written`, the value object a write sends; monday.com may add members of its
// own (a date's "changed_at").
bool holdsWritten(const Json& cells, const std::string& id, const Json& written) {
    for (const auto& cell : cells) {
        if (!cell.is_object() || CRM::text(cell, "id") != id) {
            continue;
        }
        const Json value = Json::parse(CRM::text(cell, "value"), nullptr, false);
        if (!written.is_object()) {
            return value == written;
        }
        return value.is_object() &&
               std::all_of(written.items().begin(), written.items().end(), [&](const auto& member) {
                   return value.contains(member.key()) && value.at(member.key()) == member.value();
               });
    }
    return false;
}

} // namespace

std::vector<PushResult> MondayConnector::push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                              const Lookup& base) {
    return pushAfterLostCreates(events, lookup, base, {});
}

std::vector<PushResult> MondayConnector::pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                              const Lookup& /*lookup*/, const Lookup& base,
                                                              const SentCreates& sent) {
    std::map<std::string, Columns> columnCache;
    std::vector<PushResult> results;
    results.reserve(events.size());
    for (const auto& event : events) {
        try {
            results.push_back(pushOne(event, base, sent, columnCache));
        } catch (const TransportError& error) {
            // Its text names no service; the user sees it as the source's last error.
            results.push_back(PushResult{event.id(), std::nullopt, std::nullopt, false,
                                         "monday.com: " + std::string(error.what())});
        } catch (const std::exception& error) {
            // A refusal, a GraphQL error or a failed connection costs this event only: it stays
            // dirty and is sent again at the next sync.
            results.push_back(PushResult{event.id(), std::nullopt, std::nullopt, false, error.what()});
        }
    }
    return results;
}

std::optional<std::string> MondayConnector::lostCopy(const CalendarEvent& event, const std::string& board,
                                                     const Columns& cols, const Json& written,
                                                     const SentCreates& sent) const {
    const auto at = sent ? sent(event.id()) : std::nullopt;
    if (!at) {
        return std::nullopt;
    }
    const auto data = query(itemsByNameDocument, Json{{"b", board}, {"n", event.subject}});
    const Json page = data && data->is_object() && data->contains("items_page_by_column_values")
                          ? data->at("items_page_by_column_values")
                          : Json::object();
    for (const auto& item : listAt(page, "items")) {
        const auto made = parseInternetDateTime(CRM::text(item, "created_at"));
        if (!made || *made < lostCreate::madeSince(*at) || CRM::text(item, "name") != event.subject) {
            continue;
        }
        const Json cells = listAt(item, "column_values");
        const bool same = (!cols.start || !written.contains(cols.start->id) ||
                           holdsWritten(cells, cols.start->id, written.at(cols.start->id))) &&
                          (!cols.end || !written.contains(cols.end->id) ||
                           holdsWritten(cells, cols.end->id, written.at(cols.end->id)));
        if (std::string id = CRM::text(item, "id"); same && !id.empty()) {
            return id;
        }
    }
    return std::nullopt;
}

PushResult MondayConnector::pushOne(const CalendarEvent& event, const Lookup& base, const SentCreates& sent,
                                    std::map<std::string, Columns>& columnCache) const {
    const bool hasItem = event.externalId && !event.externalId->empty();
    if (event.deleted && !hasItem) {
        // It never reached monday.com, board or not: nothing to ask for.
        return PushResult{event.id(), std::nullopt, std::nullopt, true, std::nullopt};
    }
    if (!event.calendarRemoteId || event.calendarRemoteId->empty()) {
        return PushResult{event.id(), std::nullopt, std::nullopt, false,
                          "No monday.com board for \u201C" + event.subject + "\u201D."};
    }
    const std::string& board = *event.calendarRemoteId;
    const Columns& cols = boardColumns(board, columnCache);

    if (event.deleted) {
        query(deleteDocument, Json{{"i", *event.externalId}});
        return PushResult{event.id(), std::nullopt, std::nullopt, true, std::nullopt};
    }
    // monday.com's JSON scalar takes the column values as one JSON text.
    const auto text = [](const Json& values) {
        return values.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    const Json all = mondayMapping::columnValues(event, cols);
    // An item an unanswered create made is written over with the event as it is now.
    const std::optional<std::string> takenOver =
        hasItem ? std::nullopt : lostCopy(event, board, cols, all, sent);
    if (hasItem || takenOver) {
        const std::string& item = hasItem ? *event.externalId : *takenOver;
        const EventFields changed = CRM::changedFields(event, base);
        const Json values = changedFields::onlyChanged(all, columnSources(cols), changed);
        bool gone = false;
        bool saved = true;
        if (!values.empty()) {
            saved = confirms(
                query(changeColumnsDocument, Json{{"b", board}, {"i", item}, {"v", text(values)}}, &gone),
                "change_multiple_column_values");
        }
        // A taken-over item already carries the event's name.
        if (saved && !gone && !takenOver && eventFields::has(changed, EventField::subject)) {
            saved =
                confirms(query(renameDocument, Json{{"b", board}, {"i", item}, {"n", event.subject}}, &gone),
                         "change_simple_column_value");
        }
        if (gone) {
            // A taken-over item names what was deleted there.
            return PushResult{event.id(), takenOver, std::nullopt, true, std::nullopt};
        }
        if (!saved) {
            // A mutation answered without its item may not have been carried out: sent again next time.
            return PushResult{event.id(), std::nullopt, std::nullopt, false,
                              "monday.com didn't save \u201C" + event.subject + "\u201D (the answer didn't confirm it)."};
        }
        return PushResult{event.id(), item, std::nullopt, false, std::nullopt};
    }
    const std::string values = text(all);
    const std::string created =
        itemId(query(createDocument, Json{{"b", board}, {"n", event.subject}, {"v", values}}));
    return PushResult{event.id(), created.empty() ? std::nullopt : std::optional<std::string>(created),
                      std::nullopt, false, std::nullopt};
}

const MondayConnector::Columns&
MondayConnector::boardColumns(const std::string& boardId, std::map<std::string, Columns>& columnCache) const {
    if (const auto it = columnCache.find(boardId); it != columnCache.end()) {
        return it->second;
    }
    // A failed query leaves no entry, so the board's next event asks again.
    const auto data = query(columnsDocument, Json{{"b", Json::array({boardId})}});
    const Json boards = listAt(data.value_or(Json::object()), "boards");
    const Json columnList = boards.empty() ? Json::array() : listAt(boards.front(), "columns");
    return columnCache.emplace(boardId, mondayMapping::columns(columnList)).first->second;
}

} // namespace harbinet
