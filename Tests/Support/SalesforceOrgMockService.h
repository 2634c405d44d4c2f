// A Salesforce org as the connector uses it, for mock servers on 127.0.0.1: Event records
// stamped with the time of their last change ("LastModifiedDate" by a user, "SystemModstamp" by
// anyone, an automated process too, as Salesforce's "System Fields" describes), a list of
// deleted ids, records that leave the user's view (no query returns them and, as "sObject Get
// Deleted" has it, no deleted list names them), a query reader that knows the filters the
// connector writes, and pages of two records continued through next-records links (a link read
// again gives the same page). The two-way sync tests serve it beside their
// own token endpoint; the fault table routes the same answers through its gate. Thread-safe.
#pragma once

#include "Support/MockHttpServer.h"
#include "Support/MockServiceOptions.h"
#include "Util/Instant.h"

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::test {

class SalesforceOrgMockService {
public:
    using Json = nlohmann::json;

    using Options = MockServiceOptions; // createdId counts with put()

    static constexpr const char* apiPath = "/services/data/v67.0/";

    explicit SalesforceOrgMockService(Options options) : options_(std::move(options)) {}

    // Salesforce's own date-time form: milliseconds and an offset without a colon.
    static std::string orgTime(Instant t);

    // Serves the data API on `server` directly.
    void serve(MockHttpServer& server);
    // The answer to any request of the data API.
    ScriptedReply data(const RecordedRequest& request);

    // ---- Changes made in the org --------------------------------------------------------
    // Stores or updates the record, stamped now unless it says when it was last changed; a
    // record without an "Id" gets "00U<n>". Its id.
    std::string put(Json record);
    void remove(const std::string& id);
    // An automated process (a flow, a trigger) sets the field: only "SystemModstamp" moves.
    void changeBySystem(const std::string& id, const std::string& field, Json value);
    // The record is handed to an owner the user cannot see: it stays in the org, out of view.
    void hide(const std::string& id);
    // Removes the record without a trace in the deleted list (emptied from the recycle bin):
    // only a request for it learns that it is gone.
    void purge(const std::string& id);
    // The next create is stored, then its connection drops before the answer (with `stored`
    // false it drops before anything is stored).
    void loseNextCreate(bool stored = true);

    std::optional<Json> record(const std::string& id) const;
    std::optional<Json> bySubject(const std::string& subject) const;
    // Every live record, by id.
    std::vector<Json> records() const;
    std::size_t size() const;
    // The SOQL queries read, in order.
    std::vector<std::string> queries() const;

private:
    // A query for records made since a time: "... WHERE IsRecurrence = false [AND Subject = '…']
    // AND CreatedDate >= t ORDER BY CreatedDate LIMIT n".
    std::optional<ScriptedReply> createdSince(const std::string& soql);
    ScriptedReply answer(const RecordedRequest& request);
    ScriptedReply firstPage(const std::string& soql);
    ScriptedReply page(const std::string& locator);
    ScriptedReply deletions(const std::string& start, const std::string& end) const;
    void erase(const std::string& id);
    std::string stamp() const;

    Options options_;
    mutable std::mutex mutex_;
    std::map<std::string, Json> records_;
    std::map<std::string, Json> hidden_; // out of the user's view
    std::vector<Json> deleted_;
    std::map<std::string, std::vector<Json>> pending_;
    std::vector<std::string> queries_;
    int ids_ = 0;
    int cursors_ = 0;
    std::optional<bool> loseCreate_; // whether the lost create is stored
};

} // namespace harbinet::test
