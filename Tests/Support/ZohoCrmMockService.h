// Zoho CRM's REST API as the connector uses it, for mock servers on 127.0.0.1: the Events and
// Calls modules, their records stamped with the time of their last change, a list of deleted
// records, pages of two records read with "If-Modified-Since", and the per-record answers Zoho
// gives to a create, an update and a delete, and "Search Records" with criteria of "equals" and
// "greater_equal" leaves joined by "and" (204 when nothing matches). Records carry
// "Created_Time" and "Modified_Time". The two-way sync tests serve it beside their own
// token endpoint; the fault table routes the same answers through its gate. Thread-safe.
#pragma once

#include "Support/MockHttpServer.h"
#include "Support/MockServiceOptions.h"
#include "Util/Instant.h"

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbinet::test {

class ZohoCrmMockService {
public:
    using Json = nlohmann::json;

    using Options = MockServiceOptions;

    // Every route of the modules' API, any method.
    static constexpr const char* modulesPattern = "/crm/v2/(Events|Calls)(/deleted|/search)?";

    explicit ZohoCrmMockService(Options options) : options_(std::move(options)) {}

    // Zoho's date-time form, with the offset.
    static std::string zohoTime(Instant t);

    // Serves the modules' API on `server` directly.
    void serve(MockHttpServer& server);
    // The answer to any request of the modules' API.
    ScriptedReply modules(const RecordedRequest& request);

    // ---- Changes made at the service ----------------------------------------------------
    // Stores the record of `module` ("Events" or "Calls"), or updates the one with its id,
    // stamped now.
    void put(const std::string& module, Json record);
    void remove(const std::string& module, const std::string& id);
    // Removes the record without listing it among the deleted ones (emptied from the recycle
    // bin): only a request for it learns that it is gone.
    void purge(const std::string& module, const std::string& id);
    // A delete of the record is refused, as Zoho does for a locked record.
    void refuseDeleting(const std::string& id);
    // The next create is stored, then its connection drops before the answer (with `stored`
    // false it drops before anything is stored).
    void loseNextCreate(bool stored = true);

    std::optional<Json> record(const std::string& module, const std::string& id) const;
    // The record of `module` with the subject (the title of an event), in the order stored.
    std::optional<Json> bySubject(const std::string& module, const std::string& subject) const;
    // The live records of `module`, in the order stored.
    std::vector<Json> records(const std::string& module) const;
    std::size_t size(const std::string& module) const;

private:
    ScriptedReply page(const std::vector<Json>& all, const char* stampField, const RecordedRequest& request);
    ScriptedReply save(const std::string& module, Json record, bool update);
    ScriptedReply deletion(const std::string& module, const std::string& id);
    ScriptedReply search(const std::string& module, const std::string& criteria);
    void erase(const std::string& module, const std::string& id);
    Json* find(const std::string& module, const Json& id);
    std::string stamp() const;

    Options options_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Json>> modules_;
    std::map<std::string, std::vector<Json>> deleted_;
    std::set<std::string> locked_;
    int created_ = 0;
    std::optional<bool> loseCreate_; // whether the lost create is stored
};

} // namespace harbinet::test
