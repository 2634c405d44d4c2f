// Two-way syncs of a monday.com source through the real sync engine, store and HTTP transport,
// against a small monday.com stand-in on 127.0.0.1: items pulled, local edits, creations and
// deletions pushed, changes made on the board pulled again, nothing lost or doubled.
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Monday/MondayConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"

#include <algorithm>
#include <date/date.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;

using test::utc;

// Boards, their columns and items, answering the documents the connector sends. Items come two
// to a page so every pull follows a cursor. Requests without the token are refused with 401.
class MondayService {
public:
    struct Item {
        std::string name;
        std::map<std::string, Json> values; // column id -> value object
    };
    struct Board {
        std::string name;
        Json columns; // [{id, title, type}]
        std::map<std::string, Item> items;
    };

    explicit MondayService(std::string token) : token_(std::move(token)) {
        server_.onRequest("POST", "/v2", [this](const RecordedRequest& request) { return answer(request); });
    }

    std::string endpoint() const { return server_.url("/v2"); }

    void addBoard(const std::string& id, Board board) {
        std::lock_guard lock(mutex_);
        boards_[id] = std::move(board);
    }
    template <class Change> void change(Change&& change) {
        std::lock_guard lock(mutex_);
        change(boards_);
    }
    std::map<std::string, Item> items(const std::string& board) {
        std::lock_guard lock(mutex_);
        return boards_.at(board).items;
    }

private:
    ScriptedReply answer(const RecordedRequest& request) {
        if (request.header("Authorization") != token_) {
            return ScriptedReply::json(R"({"errors": [{"message": "Not Authenticated"}]})", 401);
        }
        const Json body = Json::parse(request.body);
        const std::string document = body.at("query");
        const Json& v = body.at("variables");
        std::lock_guard lock(mutex_);
        Json data;
        if (document.find("boards(limit") != std::string::npos) {
            data["boards"] = Json::array();
            for (const auto& [id, board] : boards_) {
                data["boards"].push_back({{"id", id}, {"name", board.name}, {"columns", board.columns}});
            }
        } else if (document.find("next_items_page") != std::string::npos) {
            const std::string cursor = v.at("c");
            const auto colon = cursor.find(':');
            data["next_items_page"] = page(cursor.substr(0, colon), std::stoul(cursor.substr(colon + 1)));
        } else if (document.find("boards(ids") != std::string::npos) {
            const auto it = boards_.find(v.at("b").at(0));
            data["boards"] = Json::array();
            if (it != boards_.end()) {
                Json board{{"columns", it->second.columns}};
                if (document.find("items_page") != std::string::npos) {
                    board["items_page"] = page(it->first, 0);
                }
                data["boards"].push_back(board);
            }
        } else if (document.find("create_item") != std::string::npos) {
            const std::string id = std::to_string(nextId_++);
            auto& item = boards_.at(v.at("b")).items[id];
            item.name = v.at("n");
            write(item, v.at("v"));
            data["create_item"] = {{"id", std::stoll(id)}}; // monday.com sends ids as numbers here
        } else if (document.find("change_multiple_column_values") != std::string::npos) {
            write(boards_.at(v.at("b")).items.at(v.at("i")), v.at("v"));
            data["change_multiple_column_values"] = {{"id", v.at("i")}};
        } else if (document.find("change_simple_column_value") != std::string::npos) {
            boards_.at(v.at("b")).items.at(v.at("i")).name = v.at("n");
            data["change_simple_column_value"] = {{"id", v.at("i")}};
        } else if (document.find("delete_item") != std::string::npos) {
            for (auto& [id, board] : boards_) {
                board.items.erase(v.at("i"));
            }
            data["delete_item"] = {{"id", v.at("i")}};
        } else {
            return ScriptedReply::json(R"({"errors": [{"message": "Unknown document"}]})");
        }
        return ScriptedReply::json(Json{{"data", data}, {"account_id", 1}}.dump());
    }

    static void write(Item& item, const Json& valuesText) {
        const Json values = Json::parse(valuesText.get<std::string>());
        for (const auto& [column, value] : values.items()) {
            item.values[column] = value;
        }
    }

    // Two items from `offset` on, with the cursor of the rest.
    Json page(const std::string& boardId, std::size_t offset) const {
        const Board& board = boards_.at(boardId);
        Json items = Json::array();
        std::size_t index = 0;
        for (const auto& [id, item] : board.items) {
            if (index++ < offset || items.size() == 2) {
                continue;
            }
            Json cells = Json::array();
            for (const auto& [column, value] : item.values) {
                const std::string text =
                    value.is_object() && value.contains("text")    ? value["text"].get<std::string>()
                    : value.is_object() && value.contains("label") ? value["label"].get<std::string>()
                    : value.is_string()                            ? value.get<std::string>()
                                                                   : "";
                cells.push_back({{"id", column}, {"value", value.dump()}, {"text", text}});
            }
            items.push_back({{"id", id},
                             {"name", item.name},
                             {"updated_at", "2025-03-01T08:00:00Z"},
                             {"column_values", cells}});
        }
        const bool more = offset + 2 < board.items.size();
        return {{"cursor", more ? Json(boardId + ":" + std::to_string(offset + 2)) : Json()},
                {"items", items}};
    }

    test::MockHttpServer server_;
    std::string token_;
    std::mutex mutex_;
    std::map<std::string, Board> boards_;
    int nextId_ = 900;
};

Json mondaySyncTimed(const char* day, const char* time) {
    return {{"date", day}, {"time", time}};
}

class MondaySyncFixture : public ::testing::Test {
protected:
    MondaySyncFixture() : service("tok-1"), store(dir.file("harbinet.db")), engine(store) {
        const Json columns = Json::parse(R"([
            {"id": "name", "title": "Name", "type": "name"},
            {"id": "date4", "title": "Start Time", "type": "date"},
            {"id": "date5", "title": "End Time", "type": "date"},
            {"id": "long1", "title": "Comments", "type": "long_text"},
            {"id": "status", "title": "Status", "type": "status"}])");
        MondayService::Board team{"Team", columns, {}};
        team.items["101"] = {
            "Kick-off",
            {{"date4", mondaySyncTimed("2025-03-10", "09:00:00")}, {"long1", {{"text", "Agenda"}}}}};
        team.items["102"] = {"Holiday",
                             {{"date4", {{"date", "2025-03-12"}}}, {"date5", {{"date", "2025-03-14"}}}}};
        team.items["103"] = {
            "Retro", {{"date4", mondaySyncTimed("2025-03-11", "15:00:00")}, {"status", {{"label", "Done"}}}}};
        service.addBoard("7", team);
        service.addBoard(
            "8", {"Notes", Json::parse(R"([{"id": "d", "title": "Start Time", "type": "text"}])"), {}});

        store.saveSource(Source(sid, SourceKind::monday, std::nullopt, "", true, 15));
        engine.registerConnector(std::make_shared<MondayConnector>(
                                     "tok-1",
                                     ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live},
                                     MondayConnector::Options{.endpoint = service.endpoint()}),
                                 sid);
    }

    std::map<std::string, CalendarEvent> eventsByExternalId() { return test::eventsByExternalId(store, sid); }
    void syncOK() { test::syncWithoutError(engine, store, sid); }

    const std::string sid = "monday-1";
    MondayService service;
    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
};

TEST_F(MondaySyncFixture, PullEditPushAndPullAgainLoseAndDoubleNothing) {
    syncOK();
    const auto calendars = store.calendars(sid);
    ASSERT_EQ(calendars.size(), 1u); // board 8's Start Time is not a date column
    EXPECT_EQ(calendars[0].remoteId, "7");

    auto pulled = eventsByExternalId();
    ASSERT_EQ(pulled.size(), 3u);
    EXPECT_EQ(pulled["101"].subject, "Kick-off");
    EXPECT_EQ(pulled["101"].note, "Agenda");
    EXPECT_EQ(pulled["101"].start, utc(2025, 3, 10, 9));
    EXPECT_TRUE(pulled["102"].allDay);
    EXPECT_EQ(pulled["102"].end, utc(2025, 3, 14, 12));
    EXPECT_TRUE(pulled["103"].completed);

    // Local changes: one edit, one new event, one deletion.
    CalendarEvent edited = pulled["101"];
    edited.subject = "Kick-off (moved)";
    edited.start = utc(2025, 3, 10, 10);
    edited.end = utc(2025, 3, 10, 11);
    edited.dirty = true;
    edited.modifiedPC = currentInstant();
    store.save(edited);
    CalendarEvent lunch("Lunch", utc(2025, 3, 13, 12, 30), utc(2025, 3, 13, 13, 30), false);
    lunch.sourceId = sid;
    lunch.calendarRemoteId = "7";
    lunch.note = "Thai";
    lunch.dirty = true;
    const auto savedLunch = store.save(lunch);
    store.softDelete(*pulled["103"].autoid);

    syncOK();
    auto items = service.items("7");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items.contains("103"));
    EXPECT_EQ(items["101"].name, "Kick-off (moved)");
    EXPECT_EQ(items["101"].values["date4"], mondaySyncTimed("2025-03-10", "10:00:00"));
    EXPECT_EQ(items["101"].values["date5"], mondaySyncTimed("2025-03-10", "11:00:00"));
    EXPECT_EQ(items["101"].values["long1"], (Json{{"text", "Agenda"}}));
    ASSERT_TRUE(items.contains("900"));
    EXPECT_EQ(items["900"].name, "Lunch");
    EXPECT_EQ(items["900"].values["long1"], (Json{{"text", "Thai"}}));
    EXPECT_TRUE(store.dirtyEvents(sid).empty());
    EXPECT_EQ(store.event(*savedLunch.autoid)->externalId, "900");

    // Changes on the board come back; the pushed ones are not doubled.
    service.change([](auto& boards) {
        boards.at("7").items.at("102").name = "Company holiday";
        boards.at("7").items.erase("101");
    });
    syncOK();
    const auto final = eventsByExternalId();
    ASSERT_EQ(final.size(), 2u);
    EXPECT_EQ(final.at("102").subject, "Company holiday");
    EXPECT_EQ(final.at("900").subject, "Lunch");
    EXPECT_EQ(final.at("900").note, "Thai");
    EXPECT_EQ(final.at("900").start, utc(2025, 3, 13, 12, 30));
    EXPECT_EQ(final.at("900").autoid, savedLunch.autoid);
}

TEST_F(MondaySyncFixture, AWrongTokenFailsTheSyncAndKeepsEverything) {
    syncOK();
    ASSERT_EQ(store.events(sid).size(), 3u);
    engine.registerConnector(std::make_shared<MondayConnector>(
                                 "stale",
                                 ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live},
                                 MondayConnector::Options{.endpoint = service.endpoint()}),
                             sid);
    EXPECT_FALSE(engine.sync(sid));
    EXPECT_EQ(store.source(sid)->lastError, "monday.com sign-in expired. Sign in again.");
    EXPECT_EQ(store.events(sid).size(), 3u);
    EXPECT_EQ(store.calendars(sid).size(), 1u);
}

} // namespace
} // namespace harbinet
