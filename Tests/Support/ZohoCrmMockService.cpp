// The stateful stand-in for Zoho CRM's modules: their records and deletions, the pages read
// with "If-Modified-Since", and the per-record answers to creates, updates and deletes.
#include "ZohoCrmMockService.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Util/InternetDateTime.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <date/date.h>
#include <utility>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;

constexpr std::size_t zohoPageSize = 2;

ScriptedReply entry(const std::string& code, const std::string& id, const std::string& message) {
    return ScriptedReply::json(
        Json{{"data", Json::array({{{"code", code},
                                    {"details", {{"id", id}}},
                                    {"message", message},
                                    {"status", code == "SUCCESS" ? "success" : "error"}}})}}
            .dump());
}

} // namespace

std::string ZohoCrmMockService::zohoTime(Instant t) {
    return date::format("%FT%T+00:00", std::chrono::floor<std::chrono::seconds>(t));
}

void ZohoCrmMockService::serve(MockHttpServer& server) {
    server.onRequest("*", modulesPattern,
                     [this](const RecordedRequest& request) { return modules(request); });
}

ScriptedReply ZohoCrmMockService::modules(const RecordedRequest& request) {
    if (!options_.authorised(request)) {
        return ScriptedReply::json(R"({"code":"INVALID_TOKEN"})", 401);
    }
    std::lock_guard lock(mutex_);
    if (request.path.ends_with("/search")) {
        const std::string module = request.path.substr(8, request.path.size() - 8 - 7);
        return search(
            module, urlEncoding::firstValue(urlEncoding::parseQuery(request.query), "criteria").value_or(""));
    }
    const bool deletedList = request.path.ends_with("/deleted");
    const std::string module = request.path.substr(8, request.path.find('/', 8) - 8); // after "/crm/v2/"
    if (request.method == "GET") {
        return deletedList ? page(deleted_[module], "deleted_time", request)
                           : page(modules_[module], "Modified_Time", request);
    }
    if (request.method == "DELETE") {
        const auto id = urlEncoding::firstValue(urlEncoding::parseQuery(request.query), "ids").value_or("");
        return deletion(module, id);
    }
    const Json body = Json::parse(request.body);
    if (request.method == "POST" && loseCreate_) {
        const bool stored = *loseCreate_;
        loseCreate_.reset();
        const ScriptedReply answer =
            stored ? save(module, body["data"][0], false) : ScriptedReply::json("{}");
        return ScriptedReply::cutOff(answer.body, 0);
    }
    return save(module, body["data"][0], request.method == "PUT");
}

void ZohoCrmMockService::loseNextCreate(bool stored) {
    std::lock_guard lock(mutex_);
    loseCreate_ = stored;
}

// The leaves "(field:operator:value)" of the criteria, all of which must hold ("and" only); a
// backslash takes the next character as it is.
ScriptedReply ZohoCrmMockService::search(const std::string& module, const std::string& criteria) {
    struct Leaf {
        std::string field, op, value;
    };
    std::vector<Leaf> leaves;
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        if (criteria[i] != '(' || i + 1 >= criteria.size() || criteria[i + 1] == '(') {
            continue;
        }
        Leaf leaf;
        std::size_t j = i + 1;
        for (std::string* part : {&leaf.field, &leaf.op}) {
            while (j < criteria.size() && criteria[j] != ':') {
                *part += criteria[j++];
            }
            ++j;
        }
        while (j < criteria.size() && criteria[j] != ')') {
            if (criteria[j] == '\\' && j + 1 < criteria.size()) {
                ++j;
            }
            leaf.value += criteria[j++];
        }
        leaves.push_back(leaf);
        i = j;
    }
    if (leaves.empty() || criteria.find(" or ") != std::string::npos) {
        return ScriptedReply::json(R"({"code":"INVALID_QUERY","status":"error"})", 400);
    }
    Json data = Json::array();
    for (const auto& record : modules_[module]) {
        const bool all = std::all_of(leaves.begin(), leaves.end(), [&](const Leaf& leaf) {
            const std::string value = CRM::text(record, leaf.field);
            if (leaf.op == "equals") {
                return value == leaf.value;
            }
            const auto mine = parseInternetDateTime(value);
            return leaf.op == "greater_equal" && mine && mine >= parseInternetDateTime(leaf.value);
        });
        if (all) {
            data.push_back(record);
        }
    }
    if (data.empty()) {
        return ScriptedReply{204, {}, "", {}, false, {}};
    }
    return ScriptedReply::json(Json{{"data", data}, {"info", {{"more_records", false}}}}.dump());
}

void ZohoCrmMockService::put(const std::string& module, Json record) {
    std::lock_guard lock(mutex_);
    record["Modified_Time"] = stamp();
    if (Json* existing = find(module, record["id"])) {
        existing->update(record);
    } else {
        record["Created_Time"] = record["Modified_Time"];
        modules_[module].push_back(std::move(record));
    }
}

void ZohoCrmMockService::remove(const std::string& module, const std::string& id) {
    std::lock_guard lock(mutex_);
    erase(module, id);
}

void ZohoCrmMockService::purge(const std::string& module, const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(modules_[module], [&](const Json& record) { return record["id"] == id; });
}

void ZohoCrmMockService::refuseDeleting(const std::string& id) {
    std::lock_guard lock(mutex_);
    locked_.insert(id);
}

std::optional<Json> ZohoCrmMockService::record(const std::string& module, const std::string& id) const {
    for (const auto& record : records(module)) {
        if (record.value("id", "") == id) {
            return record;
        }
    }
    return std::nullopt;
}

std::optional<Json> ZohoCrmMockService::bySubject(const std::string& module,
                                                  const std::string& subject) const {
    const char* field = module == "Calls" ? "Subject" : "Event_Title";
    for (const auto& record : records(module)) {
        if (record.value(field, "") == subject) {
            return record;
        }
    }
    return std::nullopt;
}

std::vector<Json> ZohoCrmMockService::records(const std::string& module) const {
    std::lock_guard lock(mutex_);
    const auto found = modules_.find(module);
    return found == modules_.end() ? std::vector<Json>{} : found->second;
}

std::size_t ZohoCrmMockService::size(const std::string& module) const {
    return records(module).size();
}

// One page of the records changed after If-Modified-Since; 304 (records) or 204 (deletions)
// when there are none.
ScriptedReply ZohoCrmMockService::page(const std::vector<Json>& all, const char* stampField,
                                       const RecordedRequest& request) {
    const auto items = urlEncoding::parseQuery(request.query);
    const int number = std::stoi(urlEncoding::firstValue(items, "page").value_or("1"));
    const auto since = request.header("If-Modified-Since");
    std::vector<Json> changed;
    for (const auto& record : all) {
        if (!since ||
            parseInternetDateTime(record[stampField].get<std::string>()) > parseInternetDateTime(*since)) {
            changed.push_back(record);
        }
    }
    if (changed.empty()) {
        return ScriptedReply{std::string(stampField) == "deleted_time" ? 204 : 304, {}, "", {}, false, {}};
    }
    const std::size_t first = static_cast<std::size_t>(number - 1) * zohoPageSize;
    Json data = Json::array();
    for (std::size_t i = first; i < changed.size() && i < first + zohoPageSize; ++i) {
        data.push_back(changed[i]);
    }
    const bool more = first + zohoPageSize < changed.size();
    return ScriptedReply::json(
        Json{{"data", data}, {"info", {{"page", number}, {"more_records", more}}}}.dump());
}

ScriptedReply ZohoCrmMockService::save(const std::string& module, Json record, bool update) {
    std::string id;
    if (update) {
        id = record["id"].get<std::string>();
        Json* existing = find(module, id);
        if (!existing) {
            // Zoho names the field that is wrong: the record id.
            return ScriptedReply::json(Json{{"data", Json::array({{{"code", "INVALID_DATA"},
                                                                   {"details", {{"api_name", "id"}}},
                                                                   {"message", "the id given seems to be invalid"},
                                                                   {"status", "error"}}})}}
                                           .dump());
        }
        record["Modified_Time"] = stamp();
        existing->update(record);
    } else {
        id = options_.createdId(++created_);
        record["id"] = id;
        record["Modified_Time"] = stamp();
        record["Created_Time"] = record["Modified_Time"];
        modules_[module].push_back(record);
    }
    return entry("SUCCESS", id, update ? "record updated" : "record added");
}

ScriptedReply ZohoCrmMockService::deletion(const std::string& module, const std::string& id) {
    if (locked_.contains(id)) {
        return entry("INVALID_DATA", id, "the record is locked");
    }
    if (!find(module, id)) {
        return entry("INVALID_DATA", id, "the id given seems to be invalid");
    }
    erase(module, id);
    return entry("SUCCESS", id, "record deleted");
}

void ZohoCrmMockService::erase(const std::string& module, const std::string& id) {
    std::erase_if(modules_[module], [&](const Json& record) { return record["id"] == id; });
    deleted_[module].push_back({{"id", id}, {"deleted_time", stamp()}});
}

Json* ZohoCrmMockService::find(const std::string& module, const Json& id) {
    for (auto& record : modules_[module]) {
        if (record["id"] == id) {
            return &record;
        }
    }
    return nullptr;
}

std::string ZohoCrmMockService::stamp() const {
    return zohoTime(options_.stamp());
}

} // namespace harbinet::test
