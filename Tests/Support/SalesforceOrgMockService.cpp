// The stateful stand-in for a Salesforce org: its Event records and deletions, the SOQL
// queries it reads and pages, and the writes that create, change and delete records.
#include "SalesforceOrgMockService.h"

#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <date/date.h>
#include <regex>
#include <utility>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;

// Three matching records already take a second page.
constexpr std::size_t salesforcePageSize = 2;

// None when the field is absent, not a string (null, for example) or not a readable date. An empty
// optional compares less than any time, so a record without the field fails a "later than" filter.
std::optional<Instant> parsed(const Json& record, const char* field) {
    return record.contains(field) && record[field].is_string()
               ? SalesforceConnector::date(record[field].get<std::string>())
               : std::nullopt;
}

} // namespace

std::string SalesforceOrgMockService::orgTime(Instant t) {
    // Fractions of a second are cut off, not rounded: 08:00:05.900 becomes "08:00:05.000+0000".
    return date::format("%FT%T.000+0000", std::chrono::floor<std::chrono::seconds>(t));
}

void SalesforceOrgMockService::serve(MockHttpServer& server) {
    server.onRequest("*", std::string(apiPath) + ".*", [this](const RecordedRequest& r) { return data(r); });
}

// The one entry point for requests. It takes the lock for answer() and the helpers below it, which
// must not lock again; the stamp and createdId callbacks run under it too, so they must not call
// this object's public methods that lock.
ScriptedReply SalesforceOrgMockService::data(const RecordedRequest& request) {
    if (!options_.authorised(request)) {
        return ScriptedReply::json(R"([{"errorCode":"INVALID_SESSION_ID"}])", 401);
    }
    std::lock_guard lock(mutex_);
    return answer(request);
}

// Adds a record or merges into the one with its "Id", filling in what the caller left out. A first
// record put without an id becomes "00U1". A given "LastModifiedDate" also serves as
// "SystemModstamp", so a test can place a record in the past with one field.
std::string SalesforceOrgMockService::put(Json record) {
    std::lock_guard lock(mutex_);
    if (!record.contains("Id")) {
        record["Id"] = "00U" + std::to_string(++ids_);
    }
    if (!record.contains("LastModifiedDate")) {
        record["LastModifiedDate"] = stamp();
    }
    if (!record.contains("SystemModstamp")) {
        record["SystemModstamp"] = record["LastModifiedDate"];
    }
    // Only a new record gets a creation time; changing a stored one must not move it. The test has
    // to come before records_[id] below, which creates the entry.
    if (!records_.contains(record["Id"].get<std::string>()) && !record.contains("CreatedDate")) {
        record["CreatedDate"] = record["LastModifiedDate"];
    }
    const std::string id = record["Id"].get<std::string>();
    auto& stored = records_[id];
    if (stored.is_null()) {
        stored = Json::object();
    }
    stored.update(record);
    return id;
}

// Leaves a trace in the list of deletions, unlike hide() and purge().
void SalesforceOrgMockService::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    erase(id);
}

// Moves "SystemModstamp" but not "LastModifiedDate", so a query on the first finds the change and
// a query on the second does not. Throws std::out_of_range for an unknown id.
void SalesforceOrgMockService::changeBySystem(const std::string& id, const std::string& field, Json value) {
    std::lock_guard lock(mutex_);
    auto& record = records_.at(id);
    record[field] = std::move(value);
    record["SystemModstamp"] = stamp();
}

// Takes the record out of view without noting a deletion: queries no longer return it, and a
// request by id gets "NOT_FOUND". The id must be stored, or at() throws.
void SalesforceOrgMockService::hide(const std::string& id) {
    std::lock_guard lock(mutex_);
    hidden_[id] = records_.at(id);
    records_.erase(id);
}

// The record goes without an entry in deleted_, so the list of deletions does not tell of it.
void SalesforceOrgMockService::purge(const std::string& id) {
    std::lock_guard lock(mutex_);
    records_.erase(id);
}

std::optional<Json> SalesforceOrgMockService::record(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(id);
    return found == records_.end() ? std::nullopt : std::optional<Json>(found->second);
}

// Returns a copy of the first match; when several records share the subject, the order of records_
// decides.
std::optional<Json> SalesforceOrgMockService::bySubject(const std::string& subject) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, record] : records_) {
        if (record.value("Subject", "") == subject) {
            return record;
        }
    }
    return std::nullopt;
}

std::vector<Json> SalesforceOrgMockService::records() const {
    std::lock_guard lock(mutex_);
    std::vector<Json> records;
    for (const auto& [id, record] : records_) {
        records.push_back(record);
    }
    return records;
}

std::size_t SalesforceOrgMockService::size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::vector<std::string> SalesforceOrgMockService::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

// Routes by method and by the path after `apiPath`. The queries, the deletion list and the create
// have fixed paths and are handled first; what is left is taken to name one record.
ScriptedReply SalesforceOrgMockService::answer(const RecordedRequest& request) {
    const std::string path = request.path.substr(std::string(apiPath).size());
    const auto items = urlEncoding::parseQuery(request.query);
    if (request.method == "GET" && path == "query") {
        return firstPage(urlEncoding::firstValue(items, "q").value_or(""));
    }
    if (request.method == "GET" && path.starts_with("query/")) {
        return page(path.substr(6));
    }
    if (request.method == "GET" && path == "sobjects/Event/deleted/") {
        return deletions(urlEncoding::firstValue(items, "start").value_or(""),
                         urlEncoding::firstValue(items, "end").value_or(""));
    }
    if (request.method == "POST" && path == "sobjects/Event") {
        // The mark itself says that an answer is to be lost, its value whether the record is
        // stored first. With false, nothing is stored and no id is used up. The mark is cleared
        // either way, so the repeat is answered.
        const bool lose = loseCreate_.has_value();
        if (lose && !*loseCreate_) {
            loseCreate_.reset();
            return ScriptedReply::cutOff("{}", 0);
        }
        loseCreate_.reset();
        Json record = Json::parse(request.body);
        // The counter is shared with put(): after one put() without an id, the first create asks
        // for createdId(2).
        const std::string id = options_.createdId(++ids_);
        record["Id"] = id;
        // One call to stamp() supplies all three times, so a new record has them equal even if the
        // clock moves with each call.
        record["LastModifiedDate"] = stamp();
        record["SystemModstamp"] = record["LastModifiedDate"];
        record["CreatedDate"] = record["LastModifiedDate"];
        records_[id] = record;
        const std::string answer = Json{{"id", id}, {"success", true}, {"errors", Json::array()}}.dump();
        return lose ? ScriptedReply::cutOff(answer, 0) : ScriptedReply::json(answer, 201);
    }
    const std::string id = path.substr(std::string("sobjects/Event/").size());
    const auto found = records_.find(id);
    if (found == records_.end()) {
        // A deletion made by remove() or a DELETE request is told apart from an id that is simply
        // not there; both answer 404, with different error codes.
        const bool binned = std::any_of(deleted_.begin(), deleted_.end(),
                                        [&](const Json& gone) { return gone.value("id", "") == id; });
        return binned ? ScriptedReply::json(
                            R"([{"errorCode":"ENTITY_IS_DELETED","message":"entity is deleted","fields":[]}])", 404)
                      : ScriptedReply::json(
                            R"([{"errorCode":"NOT_FOUND","message":"The requested resource does not exist"}])",
                            404);
    }
    if (request.method == "PATCH") {
        // Fields not sent keep their values, and a field sent as null is stored as null.
        found->second.update(Json::parse(request.body));
        found->second["LastModifiedDate"] = stamp();
        found->second["SystemModstamp"] = found->second["LastModifiedDate"];
    } else if (request.method == "DELETE") {
        erase(id);
    }
    return ScriptedReply{204, {}, "", {}, false, {}};
}

// Reads the query's one filter: "LastModifiedDate > t" or "SystemModstamp > t", or the first
// pull's window.
void SalesforceOrgMockService::loseNextCreate(bool stored) {
    std::lock_guard lock(mutex_);
    loseCreate_ = stored;
}

// Answers the query for records created since a time, optionally with one subject. None means the
// query has another form and firstPage() should try its own; a query of this form with an
// unreadable date is answered here with an error.
std::optional<ScriptedReply> SalesforceOrgMockService::createdSince(const std::string& soql) {
    std::smatch match;
    // The groups are the subject still escaped, the time and the limit. The form must end the
    // query, so anything after the limit makes it not match.
    static const std::regex form("WHERE IsRecurrence = false(?: AND Subject = '((?:[^'\\\\]|\\\\.)*)')? AND "
                                 "CreatedDate >= (\\S+) ORDER BY CreatedDate LIMIT (\\d+)$");
    if (!std::regex_search(soql, match, form)) {
        return std::nullopt;
    }
    // No subject in the query lets every subject through, while an empty literal matches only
    // records whose subject is empty or absent.
    std::optional<std::string> subject;
    if (match[1].matched) {
        subject.emplace();
        const std::string literal = match[1].str();
        for (std::size_t i = 0; i < literal.size(); ++i) {
            char c = literal[i];
            // Undoes the escapes of the literal: a backslash and "n" become a line break, and
            // It\'s becomes It's. Any other escaped character stands for itself.
            if (c == '\\' && i + 1 < literal.size()) {
                c = literal[++i];
                c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            }
            *subject += c;
        }
    }
    const auto since = SalesforceConnector::date(match[2].str());
    if (!since) {
        return ScriptedReply::json(R"([{"errorCode":"MALFORMED_QUERY"}])", 400);
    }
    std::vector<Json> matching;
    for (const auto& [id, record] : records_) {
        if ((!subject || record.value("Subject", "") == *subject) && parsed(record, "CreatedDate") >= since) {
            matching.push_back(record);
        }
    }
    std::stable_sort(matching.begin(), matching.end(), [](const Json& a, const Json& b) {
        return parsed(a, "CreatedDate") < parsed(b, "CreatedDate");
    });
    // Cut after sorting, so the limit keeps the oldest records.
    matching.resize(std::min(matching.size(), std::stoul(match[3].str())));
    const std::string locator = "01gQ-" + std::to_string(++cursors_);
    pending_[locator] = matching;
    return page(locator);
}

// Takes exactly one of two filters at the end of the query: changes after a mark, or the first
// pull's window. The text is recorded before it is checked, so queries() also lists the refused
// ones.
ScriptedReply SalesforceOrgMockService::firstPage(const std::string& soql) {
    queries_.push_back(soql);
    if (auto answer = createdSince(soql)) {
        return *answer;
    }
    std::smatch match;
    std::vector<Json> matching;
    const bool onlySingles = soql.find("WHERE IsRecurrence = false AND ") != std::string::npos;
    const bool later =
        std::regex_search(soql, match, std::regex("(LastModifiedDate|SystemModstamp) > (\\S+)$"));
    const std::string stampField = later ? match[1].str() : std::string();
    const auto since = later ? SalesforceConnector::date(match[2].str()) : std::nullopt;
    std::regex window("\\(StartDateTime >= (\\S+) OR ActivityDate >= (\\d{4}-\\d{2}-\\d{2})\\)$");
    std::smatch windowMatch;
    const bool first = std::regex_search(soql, windowMatch, window);
    // `later == first` holds when neither filter was found or both were; either way the query is
    // refused, as is a mark that is not a readable date.
    if (!onlySingles || (later == first) || (later && !since)) {
        return ScriptedReply::json(R"([{"errorCode":"MALFORMED_QUERY"}])", 400);
    }
    const auto from = first ? SalesforceConnector::date(windowMatch[1].str()) : std::nullopt;
    for (const auto& [id, record] : records_) {
        if (record.value("IsRecurrence", false)) {
            continue;
        }
        // A record stamped exactly at the mark is not returned, whereas the window includes its
        // start. Timed records are compared by instant and all-day ones by their date text, where
        // "2025-02-28" sorts before "2025-03-01"; a record without a date gives "" and sorts
        // before both.
        const bool wanted = later ? parsed(record, stampField.c_str()) > since
                                  : parsed(record, "StartDateTime") >= from ||
                                        record.value("ActivityDate", "") >= windowMatch[2].str();
        if (wanted) {
            matching.push_back(record);
        }
    }
    // The matches are set aside as copies under a new locator, so changes made while a test reads
    // the pages do not alter them.
    const std::string locator = "01gQ-" + std::to_string(++cursors_);
    pending_[locator] = matching;
    return page(locator);
}

// Five records under "01gQ-1" give two and the locator "01gQ-1-2", then two more and "01gQ-1-2-2",
// then the last one with "done" true. The list is copied and its entry kept, so asking for the
// same page again gives the same records. An unknown locator gives an empty, finished page.
ScriptedReply SalesforceOrgMockService::page(const std::string& locator) {
    auto rest = pending_[locator];
    Json records = Json::array();
    while (!rest.empty() && records.size() < salesforcePageSize) {
        records.push_back(rest.front());
        rest.erase(rest.begin());
    }
    Json answer = {{"done", rest.empty()}, {"records", records}};
    if (!rest.empty()) {
        const std::string next = locator + "-" + std::to_string(records.size());
        pending_[next] = rest;
        answer["nextRecordsUrl"] = std::string(apiPath) + "query/" + next;
    }
    return ScriptedReply::json(answer.dump());
}

ScriptedReply SalesforceOrgMockService::deletions(const std::string& start, const std::string& end) const {
    const auto from = SalesforceConnector::date(start);
    const auto to = SalesforceConnector::date(end);
    // Both ends must be readable and in order; equal ends are accepted.
    if (!from || !to || *from > *to) {
        return ScriptedReply::json(R"([{"errorCode":"INVALID_REPLICATION_DATE"}])", 400);
    }
    Json list = Json::array();
    for (const auto& gone : deleted_) {
        const auto when = parsed(gone, "deletedDate");
        // The end is stretched by one second: with an end of 08:00:05, a deletion stamped 08:00:06
        // is still listed and one at 08:00:07 is not.
        if (when >= from && when <= *to + std::chrono::seconds{1}) {
            list.push_back(gone);
        }
    }
    return ScriptedReply::json(Json{{"deletedRecords", list}}.dump());
}

// The deletion gets its own time from the clock, which deletions() filters by. The caller holds
// the lock.
void SalesforceOrgMockService::erase(const std::string& id) {
    records_.erase(id);
    deleted_.push_back({{"id", id}, {"deletedDate", stamp()}});
}

// Each call asks the test's clock again, so code that needs equal times copies the first result.
std::string SalesforceOrgMockService::stamp() const {
    return orgTime(options_.stamp());
}

} // namespace harbinet::test
