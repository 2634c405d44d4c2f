// monday.com's GraphQL API as the fault table needs it: one board with Start Time and End Time
// date columns whose items come two a page behind a cursor, and the item writes of a push
// (create, change of columns then name, delete). The personal token goes in as it is.
#include "ServiceDoubles.h"
#include "Sync/Connectors/Monday/MondayConnector.h"

#include <algorithm>
#include <date/date.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

constexpr const char* token = "monday-personal-token";
constexpr const char* boardId = "7";

struct Item {
    std::string name;
    std::map<std::string, Json> values; // column id -> value object
};

Json dateValue(Instant t) {
    const auto seconds = date::floor<std::chrono::seconds>(t);
    return {{"date", date::format("%F", seconds)}, {"time", date::format("%T", seconds)}};
}

Role mondayRoleOf(const RecordedRequest& r) {
    const std::string document = Json::parse(r.body).value("query", "");
    if (document.find("boards(limit") != std::string::npos) {
        return Role::calendars;
    }
    if (document.find("next_items_page") != std::string::npos) {
        return Role::nextPage;
    }
    if (document.find("items_page") != std::string::npos) {
        return Role::firstPage;
    }
    return document.find("boards(ids") != std::string::npos ? Role::other : Role::push;
}

class MondayDouble final : public ServiceDouble {
public:
    explicit MondayDouble(const DoubleSetup& setup) : setup_(setup) {
        setup.gate.route("POST", "/v2", mondayRoleOf, [this](const RecordedRequest& r) { return answer(r); });
    }

    std::string service() const override { return "monday.com"; }
    // monday.com's GraphQL error answer: {"errors": [{"message", "locations", "extensions"}]}.
    ScriptedReply refusal(int status, const std::string& message) const override {
        return ScriptedReply::json(
            nlohmann::json{
                {"errors", {{{"message", message}, {"extensions", {{"code", "InvalidArgument"}}}}}},
                {"account_id", 1}}
                .dump(),
            status);
    }
    std::vector<std::string> secrets() const override { return {token}; }
    SourceKind kind() const override { return SourceKind::monday; }
    bool retriesWithWaits() const override { return false; }

    std::shared_ptr<CalendarConnector> connector() override {
        return std::make_shared<MondayConnector>(
            token,
            ConnectorEnvironment{
                .clock = [] { return baseTime(); }, .zone = Calendar::utc(), .transport = setup_.transport},
            MondayConnector::Options{.endpoint = setup_.server.url("/v2")});
    }

    void add(const std::string& subject, int day) override {
        std::lock_guard lock(mutex_);
        items_[std::to_string(100 + items_.size())] =
            Item{subject,
                 {{"date4", dateValue(eventStart(day))},
                  {"date5", dateValue(eventStart(day) + std::chrono::hours{1})}}};
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        std::lock_guard lock(mutex_);
        for (auto& [id, item] : items_) {
            if (item.name == subject) {
                item.name = newSubject;
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> live;
        for (const auto& [id, item] : items_) {
            live.push_back(item.name);
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = boardId;
        return event;
    }

private:
    static Json columns() {
        return Json::parse(R"([{"id": "name", "title": "Name", "type": "name"},
                               {"id": "date4", "title": "Start Time", "type": "date"},
                               {"id": "date5", "title": "End Time", "type": "date"}])");
    }

    ScriptedReply answer(const RecordedRequest& r) {
        if (r.header("Authorization") != token) {
            return ScriptedReply::json(R"({"errors": [{"message": "Not Authenticated"}]})", 401);
        }
        const Json body = Json::parse(r.body);
        const std::string document = body.at("query");
        const Json& v = body.at("variables");
        std::lock_guard lock(mutex_);
        Json data;
        if (document.find("boards(limit") != std::string::npos) {
            data["boards"] = Json::array({{{"id", boardId}, {"name", "Team"}, {"columns", columns()}}});
        } else if (document.find("next_items_page") != std::string::npos) {
            data["next_items_page"] = page(std::stoul(v.at("c").get<std::string>()));
        } else if (document.find("boards(ids") != std::string::npos) {
            Json board{{"columns", columns()}};
            if (document.find("items_page") != std::string::npos) {
                board["items_page"] = page(0);
            }
            data["boards"] = Json::array({board});
        } else if (document.find("create_item") != std::string::npos) {
            const std::string id = createdId(++created_);
            items_[id].name = v.at("n");
            write(items_[id], v.at("v"));
            data["create_item"] = {{"id", id}};
        } else if (document.find("change_multiple_column_values") != std::string::npos) {
            write(items_.at(v.at("i")), v.at("v"));
            data["change_multiple_column_values"] = {{"id", v.at("i")}};
        } else if (document.find("change_simple_column_value") != std::string::npos) {
            items_.at(v.at("i")).name = v.at("n");
            data["change_simple_column_value"] = {{"id", v.at("i")}};
        } else if (document.find("delete_item") != std::string::npos) {
            items_.erase(v.at("i"));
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
    Json page(std::size_t offset) const {
        Json items = Json::array();
        std::size_t index = 0;
        for (const auto& [id, item] : items_) {
            if (index++ < offset || items.size() == 2) {
                continue;
            }
            Json cells = Json::array();
            for (const auto& [column, value] : item.values) {
                cells.push_back({{"id", column}, {"value", value.dump()}, {"text", ""}});
            }
            items.push_back({{"id", id},
                             {"name", item.name},
                             {"updated_at", "2026-03-14T08:00:00Z"},
                             {"column_values", cells}});
        }
        const bool more = offset + 2 < items_.size();
        return {{"cursor", more ? Json(std::to_string(offset + 2)) : Json()}, {"items", items}};
    }

    DoubleSetup setup_;
    mutable std::mutex mutex_;
    std::map<std::string, Item> items_;
    int created_ = 0;
};

} // namespace

std::unique_ptr<ServiceDouble> mondayDouble(const DoubleSetup& setup) {
    return std::make_unique<MondayDouble>(setup);
}

} // namespace harbinet::test
