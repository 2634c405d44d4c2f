// Zoho CRM's REST API as the fault table needs it: the Events module (and an empty Calls
// module) read two records a page with "If-Modified-Since", the deleted records since then,
// and the per-record answers of a create, an update and a delete. Its clock moves two minutes
// with every change, and the connector reads the same clock, so a pull's watermark always
// lies between the changes before it and those after.
#include "ServiceDoubles.h"
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Sync/OAuth/UrlEncoding.h"

#include <algorithm>
#include <atomic>
#include <date/date.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

std::string stampText(Instant t) {
    return date::format("%FT%T+00:00", date::floor<std::chrono::seconds>(t));
}

Role roleOf(const RecordedRequest& r) {
    if (r.method != "GET") {
        return Role::push;
    }
    const auto page = urlEncoding::firstValue(urlEncoding::parseQuery(r.query), "page");
    return page && *page != "1" ? Role::nextPage : Role::firstPage;
}

class ZohoDouble final : public ServiceDouble {
public:
    explicit ZohoDouble(const DoubleSetup& setup) : setup_(setup) {
        serveTokens(setup.gate);
        setup.gate.route("*", "/crm/v2/(Events|Calls)(/deleted)?", roleOf,
                         [this](const RecordedRequest& r) { return answer(r); });
    }

    std::string service() const override { return "Zoho"; }
    SourceKind kind() const override { return SourceKind::zoho; }
    bool retriesWithWaits() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        setup_.secrets->set(setup_.server.baseUrl(), setup_.sourceId + ".api_domain");
        OAuthEndpoints endpoints;
        endpoints.zohoAccounts = setup_.server.baseUrl();
        ZohoConnector::Options options;
        options.apiHosts = {setup_.server.baseUrl()};
        options.clock = [this] { return now(); };
        return std::make_shared<ZohoConnector>(
            signedInSession(OAuthConfig::zoho("client", "secret", {"ZohoCRM.modules.ALL"}, endpoints),
                            setup_),
            Calendar::utc(), options);
    }

    void add(const std::string& subject, int day) override {
        std::lock_guard lock(mutex_);
        Json record = {{"id", "z" + std::to_string(++added_)},
                       {"Event_Title", subject},
                       {"Start_DateTime", stampText(eventStart(day))},
                       {"End_DateTime", stampText(eventStart(day) + std::chrono::hours{1})},
                       {"Modified_Time", stamp()}};
        records_.push_back(std::move(record));
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        std::lock_guard lock(mutex_);
        for (auto& record : records_) {
            if (record.value("Event_Title", "") == subject) {
                record["Event_Title"] = newSubject;
                record["Modified_Time"] = stamp();
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> live;
        for (const auto& record : records_) {
            live.push_back(record.value("Event_Title", ""));
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = "Events";
        return event;
    }

private:
    Instant now() const { return baseTime() + std::chrono::minutes{2 * ticks_.load()}; }
    std::string stamp() {
        ++ticks_;
        return stampText(now());
    }

    ScriptedReply answer(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json(R"({"code": "INVALID_TOKEN"})", 401);
        }
        std::lock_guard lock(mutex_);
        const bool calls = r.path.starts_with("/crm/v2/Calls");
        if (r.method == "GET") {
            static const std::vector<Json> none;
            if (calls) {
                return page(none, "Modified_Time", r);
            }
            return r.path.ends_with("/deleted") ? page(deleted_, "deleted_time", r)
                                                : page(records_, "Modified_Time", r);
        }
        if (r.method == "DELETE") {
            return remove(urlEncoding::firstValue(urlEncoding::parseQuery(r.query), "ids").value_or(""));
        }
        return save(Json::parse(r.body)["data"][0], r.method == "PUT");
    }

    // One page of the records changed after If-Modified-Since; 304 (records) or 204
    // (deletions) when there are none.
    static ScriptedReply page(const std::vector<Json>& all, const char* stampField,
                              const RecordedRequest& r) {
        const int number =
            std::stoi(urlEncoding::firstValue(urlEncoding::parseQuery(r.query), "page").value_or("1"));
        const auto since = r.header("If-Modified-Since");
        std::vector<Json> changed;
        for (const auto& record : all) {
            if (!since || CRM::date(record[stampField].get<std::string>()) > CRM::date(*since)) {
                changed.push_back(record);
            }
        }
        if (changed.empty()) {
            return ScriptedReply{
                std::string(stampField) == "deleted_time" ? 204 : 304, {}, "", {}, false, {}};
        }
        const std::size_t first = static_cast<std::size_t>(number - 1) * 2;
        Json data = Json::array();
        for (std::size_t i = first; i < changed.size() && i < first + 2; ++i) {
            data.push_back(changed[i]);
        }
        return ScriptedReply::json(
            Json{{"data", data}, {"info", {{"page", number}, {"more_records", first + 2 < changed.size()}}}}
                .dump());
    }

    ScriptedReply save(Json record, bool update) {
        std::string id;
        if (update) {
            id = record["id"].get<std::string>();
            Json* existing = find(id);
            if (!existing) {
                return entry("INVALID_DATA", id, "the id given seems to be invalid");
            }
            record["Modified_Time"] = stamp();
            existing->update(record);
        } else {
            id = createdId(++created_);
            record["id"] = id;
            record["Modified_Time"] = stamp();
            records_.push_back(record);
        }
        return entry("SUCCESS", id, update ? "record updated" : "record added");
    }

    ScriptedReply remove(const std::string& id) {
        if (!find(id)) {
            return entry("INVALID_DATA", id, "the id given seems to be invalid");
        }
        std::erase_if(records_, [&](const Json& record) { return record["id"] == id; });
        deleted_.push_back({{"id", id}, {"deleted_time", stamp()}});
        return entry("SUCCESS", id, "record deleted");
    }

    static ScriptedReply entry(const std::string& code, const std::string& id, const std::string& message) {
        return ScriptedReply::json(
            Json{{"data", Json::array({{{"code", code},
                                        {"details", {{"id", id}}},
                                        {"message", message},
                                        {"status", code == "SUCCESS" ? "success" : "error"}}})}}
                .dump());
    }

    Json* find(const std::string& id) {
        for (auto& record : records_) {
            if (record["id"] == id) {
                return &record;
            }
        }
        return nullptr;
    }

    DoubleSetup setup_;
    mutable std::mutex mutex_;
    std::vector<Json> records_;
    std::vector<Json> deleted_;
    std::atomic<int> ticks_{0};
    int added_ = 0;
    int created_ = 0;
};

} // namespace

std::unique_ptr<ServiceDouble> zohoDouble(const DoubleSetup& setup) {
    return std::make_unique<ZohoDouble>(setup);
}

} // namespace harbinet::test
