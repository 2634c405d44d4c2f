// The stateful stand-in for monday.com's GraphQL API: boards, items and the mutations on them.
#include "Support/MondayMockService.h"

#include <date/date.h>
#include <utility>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;

// The GraphQL error monday.com answers (with status 200) for an item id it does not have.
ScriptedReply noSuchItem() {
    return ScriptedReply::json(
        R"({"data":null,"errors":[{"message":"Item not found","extensions":{"code":"InvalidItemIdException","status_code":404}}]})");
}

} // namespace

// The handler keeps a pointer to this object, which must therefore outlive the server's last
// request. The server is already listening, so a request may come in as soon as the handler is
// registered; the token and clock are set by then.
MondayMockService::MondayMockService(MockHttpServer& server, std::string token, std::function<Instant()> clock)
    : server_(server), token_(std::move(token)), clock_(std::move(clock)) {
    server_.onRequest("POST", "/v2", [this](const RecordedRequest& request) { return answer(request); });
}

// A default Instant counts as "not set": such items get the current time, and a missing creation
// time is taken from the update time. A board already stored under `id` is replaced together with
// its items.
void MondayMockService::addBoard(const std::string& id, Board board) {
    std::lock_guard lock(mutex_);
    for (auto& [itemId, item] : board.items) {
        if (item.updated == Instant{}) {
            item.updated = now();
        }
        if (item.created == Instant{}) {
            item.created = item.updated;
        }
    }
    boards_[id] = std::move(board);
}

void MondayMockService::loseNextCreate(bool stored) {
    std::lock_guard lock(mutex_);
    loseCreate_ = stored;
}

// Returns a copy, so a test can look at it without the lock. Throws std::out_of_range for a board
// that was not added.
std::map<std::string, MondayMockService::Item> MondayMockService::items(const std::string& board) {
    std::lock_guard lock(mutex_);
    return boards_.at(board).items;
}

Instant MondayMockService::now() const {
    return clock_ ? clock_() : instantFromMillis(1740816000000); // 2025-03-01T08:00:00Z
}

// The Authorization header must equal the token exactly, with no scheme in front. The operation is
// then recognised by searching the document's text for its name, and the first branch that matches
// wins, so a new branch must not match text that a later one relies on.
ScriptedReply MondayMockService::answer(const RecordedRequest& request) {
    if (request.header("Authorization") != token_) {
        return ScriptedReply::json(R"({"errors": [{"message": "Not Authenticated"}]})", 401);
    }
    const Json body = Json::parse(request.body);
    const std::string document = body.at("query");
    const Json& v = body.at("variables");
    std::lock_guard lock(mutex_);
    // The item a mutation names, or null when its board does not have it.
    const auto item = [&]() -> Item* {
        // at() throws when a variable is absent, so this is called only in the branches whose
        // mutation sends both "b" and "i".
        const auto board = boards_.find(v.at("b"));
        if (board == boards_.end()) {
            return nullptr;
        }
        const auto found = board->second.items.find(v.at("i"));
        return found == board->second.items.end() ? nullptr : &found->second;
    };
    Json data;
    const auto isoText = [](Instant t) {
        return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
    };
    if (document.find("items_page_by_column_values") != std::string::npos) {
        // The name column matches its whole text.
        Json items = Json::array();
        // All matches come in one answer with a null cursor. The cells' "text" is left empty here,
        // unlike in page(); "value" is the column's JSON written out as a string.
        for (const auto& [id, found] : boards_.at(v.at("b")).items) {
            if (found.name == v.at("n")) {
                Json cells = Json::array();
                for (const auto& [column, value] : found.values) {
                    cells.push_back({{"id", column}, {"value", value.dump()}, {"text", ""}});
                }
                items.push_back({{"id", id},
                                 {"name", found.name},
                                 {"created_at", isoText(found.created)},
                                 {"column_values", cells}});
            }
        }
        data["items_page_by_column_values"] = {{"cursor", nullptr}, {"items", items}};
    } else if (document.find("boards(limit") != std::string::npos) {
        data["boards"] = Json::array();
        for (const auto& [id, board] : boards_) {
            data["boards"].push_back({{"id", id}, {"name", board.name}, {"columns", board.columns}});
        }
    } else if (document.find("next_items_page") != std::string::npos) {
        // The cursor is the one page() made, board id and offset: "77:2" reads board "77" from its
        // third item. It is split at the first colon, so a board id must not contain one.
        const std::string cursor = v.at("c");
        const auto colon = cursor.find(':');
        data["next_items_page"] = page(cursor.substr(0, colon), std::stoul(cursor.substr(colon + 1)));
    } else if (document.find("boards(ids") != std::string::npos) {
        // The ids come as a list, of which the first is used. An unknown board gives an empty
        // list, not an error.
        const auto it = boards_.find(v.at("b").at(0));
        data["boards"] = Json::array();
        if (it != boards_.end()) {
            Json board{{"columns", it->second.columns}};
            // The items are added only when the document asks for them; otherwise the answer has
            // just the columns.
            if (document.find("items_page") != std::string::npos) {
                board["items_page"] = page(it->first, 0);
            }
            data["boards"].push_back(board);
        }
    } else if (document.find("create_item") != std::string::npos) {
        // Three cases: no mark creates normally, false drops the connection before an id is used
        // up, and true stores the item and drops it afterwards. The exchange clears the mark, so a
        // repeated create goes through.
        const std::optional<bool> lose = std::exchange(loseCreate_, std::nullopt);
        if (lose && !*lose) {
            return ScriptedReply::cutOff("{}", 0);
        }
        const std::string id = std::to_string(nextId_++);
        auto& created = boards_.at(v.at("b")).items[id];
        created.name = v.at("n");
        write(created, v.at("v"));
        // Has to follow write(), which sets the update time; a new item then has two equal times.
        created.created = created.updated;
        data["create_item"] = {{"id", std::stoll(id)}}; // monday.com sends ids as numbers here
        if (lose) {
            return ScriptedReply::cutOff(Json{{"data", data}, {"account_id", 1}}.dump(), 0);
        }
    } else if (document.find("change_multiple_column_values") != std::string::npos) {
        Item* changed = item();
        if (!changed) {
            return noSuchItem();
        }
        write(*changed, v.at("v"));
        data["change_multiple_column_values"] = {{"id", v.at("i")}};
    } else if (document.find("change_simple_column_value") != std::string::npos) {
        Item* changed = item();
        if (!changed) {
            return noSuchItem();
        }
        // The new text goes to the item's name, and no column value is touched.
        changed->name = v.at("n");
        changed->updated = now();
        data["change_simple_column_value"] = {{"id", v.at("i")}};
    } else if (document.find("delete_item") != std::string::npos) {
        // The item is looked for on every board, since only its id is read. An id that no board
        // has is answered as deleted all the same.
        for (auto& [id, board] : boards_) {
            board.items.erase(v.at("i"));
        }
        data["delete_item"] = {{"id", v.at("i")}};
    } else {
        return ScriptedReply::json(R"({"errors": [{"message": "Unknown document"}]})");
    }
    return ScriptedReply::json(Json{{"data", data}, {"account_id", 1}}.dump());
}

// The values arrive as a string that itself holds JSON, hence the second parse.
// {"status":{"label":"Done"}} replaces the whole value of "status" and leaves the other columns
// alone. The item is stamped even when the object is empty.
void MondayMockService::write(Item& item, const Json& valuesText) const {
    const Json values = Json::parse(valuesText.get<std::string>());
    for (const auto& [column, value] : values.items()) {
        item.values[column] = value;
    }
    item.updated = now();
}

// Two items from `offset` on, with the cursor of the rest.
Json MondayMockService::page(const std::string& boardId, std::size_t offset) const {
    const Board& board = boards_.at(boardId);
    Json items = Json::array();
    std::size_t index = 0;
    // Items are taken in the order of their ids as text. With 5 items, offset 2 skips two, takes
    // the third and fourth and gives a cursor to offset 4; offset 4 takes the last one and ends
    // with a null cursor.
    for (const auto& [id, item] : board.items) {
        if (index++ < offset || items.size() == 2) {
            continue;
        }
        Json cells = Json::array();
        for (const auto& [column, value] : item.values) {
            // The readable text is the value's "text", else its "label", else the value itself if
            // it is a string, else empty. A "text" or "label" must be a string, or get() throws.
            const std::string text = value.is_object() && value.contains("text")    ? value["text"].get<std::string>()
                                     : value.is_object() && value.contains("label") ? value["label"].get<std::string>()
                                     : value.is_string()                            ? value.get<std::string>()
                                                                                    : "";
            cells.push_back({{"id", column}, {"value", value.dump()}, {"text", text}});
        }
        items.push_back({{"id", id},
                         {"name", item.name},
                         {"updated_at", date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(item.updated))},
                         {"column_values", cells}});
    }
    // The cursor is a position, not a snapshot: items added or deleted between two pages shift
    // what the next one holds.
    const bool more = offset + 2 < board.items.size();
    return {{"cursor", more ? Json(boardId + ":" + std::to_string(offset + 2)) : Json()}, {"items", items}};
}

} // namespace harbinet::test
