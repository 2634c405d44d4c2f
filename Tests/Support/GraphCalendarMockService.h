// A Microsoft 365 mailbox as the Graph connector uses it, for mock servers on 127.0.0.1: the
// calendars of /me/calendars (the first one added is the default; one may be removed, and then
// leaves the list with its events), empty master categories, each calendar's calendar-view delta
// query and the event writes. A first delta round lists the calendar's events; a round from a
// delta link lists every change made since, one entry per change, a deleted event as an
// "@removed" entry: "Use delta query to track changes in Microsoft Graph data" allows a round to
// list one item more than once, in any order, and the service can be set to list the newest
// first. The writes follow Graph's "Create event" and "Update event" references: a PATCH changes
// only the properties it supplies (a complex property such as start or body is replaced whole),
// may not change transactionId, and answers 404 for an event deleted meanwhile; a create with a
// transactionId that the service has seen answers with the event made then instead of a second
// one. Events carry "lastModifiedDateTime" and "originalStartTimeZone" (the zone they were made
// in, a Windows or an IANA name); times are answered in UTC, as the connector's
// "Prefer: outlook.timezone" asks. Every request must carry a bearer token. Thread-safe.
#pragma once

#include "Support/MockHttpServer.h"
#include "Util/Instant.h"

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::test {

class GraphCalendarMockService {
public:
    using Json = nlohmann::json;

    // The service stamps its n-th change `n` minutes after `stampsFrom`.
    explicit GraphCalendarMockService(Instant stampsFrom) : stampsFrom_(stampsFrom) {}

    // Serves /v1.0/me/... on `server`.
    void serve(MockHttpServer& server);

    // ---- Changes made at the service ----------------------------------------------------
    void addCalendar(const std::string& id, const std::string& name);
    // The calendar is deleted (or its sharing ends): it leaves the list, its events with it.
    void removeCalendar(const std::string& id);
    // Stores `event` (which has an "id") in calendar `calendarId` as a change made now.
    void put(const std::string& calendarId, Json event);
    // A member of the stored event changed at the service.
    void change(const std::string& id, const std::string& member, Json value);
    void remove(const std::string& id);
    // Delta rounds list their changes newest first (true) or in the order made (false).
    void listNewestFirst(bool newestFirst);

    // The stored event, or none once deleted.
    std::optional<Json> event(const std::string& id) const;
    // The events not deleted.
    std::vector<Json> live() const;
    int creates() const;
    // Runs `step` just before the next PATCH, POST or DELETE is served.
    void beforeNextWrite(std::function<void()> step);
    // The next `count` creates are stored, but their answers are cut off on the way.
    void loseCreateAnswers(int count);

private:
    struct Stored {
        std::string calendarId;
        Json event;
        bool deleted = false;
    };
    struct Change {
        int version = 0;
        std::string calendarId;
        Json item; // the event as it was after the change, or its "@removed" entry
    };

    ScriptedReply calendars() const;
    ScriptedReply delta(const std::string& calendarId, const RecordedRequest& r) const;
    ScriptedReply create(const std::string& calendarId, const RecordedRequest& r);
    ScriptedReply update(const std::string& id, const RecordedRequest& r);
    ScriptedReply erase(const std::string& id);
    void store(const std::string& calendarId, Json event); // with the lock held
    void markDeleted(Stored& stored);                      // with the lock held
    void runBeforeWrite();

    const Instant stampsFrom_;
    std::string base_; // the server's address, for the delta links
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> calendars_; // (id, name), in the order added
    std::map<std::string, Stored> events_;
    std::vector<Change> changes_;
    std::map<std::string, std::string> transactions_; // transactionId → event id
    int version_ = 0;
    int creates_ = 0;
    int loseCreateAnswers_ = 0;
    bool newestFirst_ = false;
    std::function<void()> beforeNextWrite_;
};

} // namespace harbinet::test
