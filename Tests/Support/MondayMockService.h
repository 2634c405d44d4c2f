// monday.com's GraphQL API as the connector uses it, for mock servers on 127.0.0.1: boards with
// their columns and items, the board list, item pages two items long (so every pull follows a
// cursor), and the mutations that create items, change their columns and names and delete
// them. `change_multiple_column_values` sets the columns it is given and keeps the others, as
// monday.com documents; a mutation naming an item the board does not have answers the GraphQL
// error "InvalidItemIdException". Each item carries the time of its last change as
// "updated_at" and the time it was made as "created_at"; `items_page_by_column_values` finds a
// board's items by their name. Requests without the token are refused with 401. Thread-safe.
#pragma once

#include "Support/MockHttpServer.h"
#include "Util/Instant.h"

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace harbinet::test {

class MondayMockService {
public:
    using Json = nlohmann::json;

    struct Item {
        std::string name;
        std::map<std::string, Json> values; // column id -> value object
        Instant updated{};
        Instant created{}; // set when the item is made through the API or first stamped
    };
    struct Board {
        std::string name;
        Json columns; // [{id, title, type}]
        std::map<std::string, Item> items;
    };

    // Serves "/v2" on `server`; `clock` stamps every change (none: a fixed time in 2025).
    MondayMockService(MockHttpServer& server, std::string token, std::function<Instant()> clock = {});

    std::string endpoint() const { return server_.url("/v2"); }

    void addBoard(const std::string& id, Board board);
    // Runs `change` on the boards, under the lock; items it touches should be stamped with touch().
    template <class Change> void change(Change&& change) {
        std::lock_guard lock(mutex_);
        change(boards_);
    }
    // Stamps an item changed now.
    void touch(Item& item) const {
        item.updated = now();
        if (item.created == Instant{}) {
            item.created = item.updated;
        }
    }
    std::map<std::string, Item> items(const std::string& board);
    // The next create_item is carried out, then its connection drops before the answer (with
    // `stored` false it drops before anything is stored).
    void loseNextCreate(bool stored = true);

private:
    ScriptedReply answer(const RecordedRequest& request);
    void write(Item& item, const Json& valuesText) const;
    Json page(const std::string& boardId, std::size_t offset) const;
    Instant now() const;

    MockHttpServer& server_;
    std::string token_;
    std::function<Instant()> clock_;
    std::mutex mutex_;
    std::map<std::string, Board> boards_;
    int nextId_ = 900;
    std::optional<bool> loseCreate_; // whether the lost create is stored
};

} // namespace harbinet::test
