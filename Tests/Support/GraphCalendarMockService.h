// A Microsoft 365 mailbox as the Graph connector reads it, for mock servers on 127.0.0.1: the
// calendars of /me/calendars (one may be removed, and then leaves the list with its events),
// the master categories, and each calendar's calendar-view delta query. A first round lists
// the calendar's events; a round from a delta link lists every change made since, one entry
// per change: "Use delta query to track changes in Microsoft Graph data" allows a round to
// list one item more than once, in any order, and the service can be set to list the newest
// first. Events carry "lastModifiedDateTime" and "originalStartTimeZone" (the zone they were
// made in, a Windows or an IANA name) as the event resource documents; times are answered in
// UTC, as the connector's "Prefer: outlook.timezone" asks. A PATCH merges its members into the
// event; one that sets "start" with a zone makes that the event's zone. Thread-safe.
#pragma once

#include "Support/MockHttpServer.h"
#include "Util/Instant.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace harbinet::test {

class GraphCalendarMockService {
public:
    using Json = nlohmann::json;

    // The service stamps its n-th change `n` minutes after `stampsFrom`.
    explicit GraphCalendarMockService(Instant stampsFrom) : stampsFrom_(stampsFrom) {}

    // Serves /v1.0/me/... on `server`; every request is taken as signed in.
    void serve(MockHttpServer& server);

    // ---- Changes made at the service ----------------------------------------------------
    void addCalendar(const std::string& id, const std::string& name);
    // The calendar is deleted (or its sharing ends): it leaves the list, its events with it.
    void removeCalendar(const std::string& id);
    // Stores `event` (which has an "id") in calendar `calendarId` as a change made now.
    void put(const std::string& calendarId, Json event);
    // A member of the stored event changed at the service.
    void change(const std::string& id, const std::string& member, Json value);
    // Delta rounds list their changes newest first (true) or in the order made (false).
    void listNewestFirst(bool newestFirst);

    Json event(const std::string& id) const;

private:
    struct Change {
        int version = 0;
        std::string calendarId;
        Json item; // the event as it was after the change
    };

    ScriptedReply calendars() const;
    ScriptedReply delta(const std::string& calendarId, const RecordedRequest& r) const;
    ScriptedReply patch(const std::string& id, const RecordedRequest& r);
    void store(const std::string& calendarId, Json event);

    const Instant stampsFrom_;
    std::string base_; // the server's address, for the delta links
    mutable std::mutex mutex_;
    std::map<std::string, std::string> calendars_;               // id → name
    std::map<std::string, std::pair<std::string, Json>> events_; // id → (calendar, event)
    std::vector<Change> changes_;
    int version_ = 0;
    bool newestFirst_ = false;
};

} // namespace harbinet::test
