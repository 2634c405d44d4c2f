// The calendar service of Google sources as the connector uses it, for mock servers on
// 127.0.0.1: one calendar whose events carry a version, so a sync token names everything
// changed after it; event lists page two at a time and hand out the sync token on the last
// page, each page token valid only with the query it was issued for; events are inserted,
// patched with merge semantics (412 on a stale etag, 410 once deleted; a start or end holding
// both a date and a date-time is refused) and deleted. An insert may choose the event's id
// (base32hex), which stays taken after a deletion (409). The two-way sync tests
// serve it as it is; the fault table routes the same answers through its gate. Thread-safe.
#pragma once

#include "Support/MockHttpServer.h"
#include "Util/Instant.h"

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace harbinet::test {

class GoogleCalendarMockService {
public:
    using Json = nlohmann::json;

    struct Options {
        // The request carries an access token the service takes.
        std::function<bool(const RecordedRequest&)> authorised;
        // The id the service gives the n-th event inserted through it.
        std::function<std::string(int)> insertedId;
        // The service stamps its n-th change this many minutes after `stampsFrom`.
        Instant stampsFrom;
    };

    static constexpr const char* calendarId = "me@example.org";
    static constexpr const char* calendarsPath = "/calendar/v3/users/me/calendarList";
    static constexpr const char* eventsPath = "/calendar/v3/calendars/me%40example.org/events";

    explicit GoogleCalendarMockService(Options options) : options_(std::move(options)) {}

    // Serves every route on `server` directly.
    void serve(MockHttpServer& server);

    // ---- The routes' answers ------------------------------------------------------------
    ScriptedReply calendars(const RecordedRequest& r) const;
    ScriptedReply list(const RecordedRequest& r);
    ScriptedReply read(const RecordedRequest& r);
    ScriptedReply patch(const RecordedRequest& r);
    ScriptedReply insert(const RecordedRequest& r);
    ScriptedReply remove(const RecordedRequest& r);
    // The request asks for a further page of a list.
    static bool isNextPage(const RecordedRequest& r);

    // ---- Changes made at the service ----------------------------------------------------
    // Stores `event` as a change made at the service now.
    void put(Json event);
    // A member of the stored event changed at the service.
    void change(const std::string& id, const std::string& member, Json value);
    // The next `answers` event lists are refused with a 403 of `reason` ("rateLimitExceeded",
    // "userRateLimitExceeded", "quotaExceeded"), the answer "Handle API errors" documents.
    void limitRate(int answers, const std::string& reason);
    // The zone the event lists give as the calendar's ("timeZone" of the list answer, the zone
    // of timed events that name none); "America/New_York" until set.
    void setCalendarZone(const std::string& zone);

    // Runs `step` (a change made at the service) just before the next insert, patch or delete is
    // served: a change made between the connector's pull and its push.
    void beforeNextWrite(std::function<void()> step);
    // The next `count` inserts are stored, but their answers are cut off on the way.
    void loseInsertAnswers(int count);

    Json event(const std::string& id) const;
    // Whether an EXDATE line of series `id` removes the occurrence that starts at
    // `originalStart` ({"date": …} or {"dateTime": …}). As RFC 5545 section 3.8.5.1 has it, a
    // value matches only an occurrence start of its own type: a DATE removes nothing from a
    // series of timed occurrences.
    bool excepts(const std::string& id, const Json& originalStart) const;
    // Every stored event, deleted ones included, by id.
    std::vector<Json> events() const;
    // The events not deleted, by id.
    std::vector<Json> live() const;
    // Events ever stored, deleted ones included.
    std::size_t size() const;
    int inserts() const;

private:
    void store(Json event);
    // Runs and forgets the step set by beforeNextWrite; called without the lock held.
    void runBeforeWrite();

    struct IssuedPage {
        std::map<std::string, std::string> query; // the query it was issued for, less "pageToken"
        std::size_t offset = 0;
    };

    Options options_;
    mutable std::mutex mutex_;
    std::map<std::string, IssuedPage> pages_; // by page token
    std::map<std::string, Json> events_;
    std::map<std::string, int> versions_;
    int version_ = 0;
    int inserts_ = 0;
    int limitedAnswers_ = 0;
    std::string limitReason_;
    std::string calendarZone_ = "America/New_York";
    int loseInsertAnswers_ = 0;
    std::function<void()> beforeNextWrite_;
};

} // namespace harbinet::test
