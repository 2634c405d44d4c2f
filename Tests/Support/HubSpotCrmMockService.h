// HubSpot's CRM object API as the connector uses it, for mock servers on 127.0.0.1: meetings
// and calls with modification and archive times; list, search and archive listings paged by an
// "after" cursor (two records a page, fewer than asked, as a server may); searches whose
// filter groups hold EQ, GT, GTE, LT and LTE filters (dates as milliseconds, "hs_createdate" and
// "hs_lastmodifieddate" the record's own stamps); and the create, change and archive of records. The two-way
// sync tests serve it beside their own token and sign-in endpoints; the fault table routes the same answers
// through its gate. Thread-safe.
#pragma once

#include "Support/MockHttpServer.h"
#include "Util/Instant.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbinet::test {

class HubSpotCrmMockService {
public:
    using Json = nlohmann::json;

    struct Record {
        std::string id;
        Json properties;
        std::int64_t modified = 0;
        std::optional<std::int64_t> archivedAt;
        std::int64_t created = 0;
    };

    struct Options {
        // The request carries an access token the service takes.
        std::function<bool(const RecordedRequest&)> authorised;
        // The id the service gives the n-th record it creates.
        std::function<std::string(int)> createdId;
        // The service's changes are a second apart, the first a second after this (milliseconds
        // since the epoch).
        std::int64_t clockStart = 0;
        // When set, the time of each change instead (tests that order changes on both sides).
        std::function<Instant()> clock;
    };

    // Every route of the object API, any method.
    static constexpr const char* objectsPattern = "/crm/v3/objects/(meetings|calls)(/.*)?";

    explicit HubSpotCrmMockService(Options options) : options_(std::move(options)) {}

    // Serves the object API on `server` directly.
    void serve(MockHttpServer& server);
    // The answer to any request of the object API.
    ScriptedReply objects(const RecordedRequest& request);

    // ---- Changes made at the service ----------------------------------------------------
    // Creates a record of `type` ("meetings" or "calls"), or changes the one with `id`; its id.
    std::string put(const std::string& type, Json properties, std::optional<std::string> id = std::nullopt);
    void archive(const std::string& type, const std::string& id);
    // Removes the record without a trace in the archive listing, as HubSpot does once an archived
    // record is purged: only a request for it learns that it is gone (404).
    void purge(const std::string& type, const std::string& id);
    // The next create is stored, then its connection drops before the answer (with `stored`
    // false it drops before anything is stored).
    void loseNextCreate(bool stored = true);

    std::optional<Record> record(const std::string& type, const std::string& id) const;
    // The records of `type`, archived ones included, in the order they were created.
    std::vector<Record> records(const std::string& type) const;
    // Every active record as "<type>/<title>".
    std::multiset<std::string> active() const;

private:
    template <typename Filter>
    ScriptedReply listing(const std::string& type, Filter matches, const std::optional<std::string>& after,
                          bool archived);
    std::string write(const std::string& type, Json properties, std::optional<std::string> id);
    Record* find(const std::string& type, const std::string& id);
    std::int64_t tick();

    Options options_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Record>> records_;
    int created_ = 0;
    int ticks_ = 0;
    std::optional<bool> loseCreate_; // whether the lost create is stored
};

} // namespace harbinet::test
