// One Microsoft Graph calendar ("A") as the Graph connector uses it, for mock servers on
// 127.0.0.1: the calendar list, empty master categories, the calendar-view delta query (a full
// read, then the changes and removals after the version its delta link names), and the event
// writes as Graph's "Update event" reference has them: a PATCH changes only the properties it
// supplies (a complex property such as start or body is replaced whole) and answers 404 for an
// event deleted meanwhile; a create with a transactionId that the calendar has seen answers with
// the event made then instead of a second one. Every request must carry the fixed test token.
// Thread-safe.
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

class GraphWriteMockService {
public:
    using Json = nlohmann::json;

    // The service stamps its n-th change n minutes after `stampsFrom`.
    explicit GraphWriteMockService(Instant stampsFrom) : stampsFrom_(stampsFrom) {}

    // Serves every route on `server`, under "/v1.0".
    void serve(MockHttpServer& server);

    // ---- Changes made at the service ----------------------------------------------------
    // Stores `event` (with its "id") as a change made in the account now.
    void put(Json event);
    // One property of the stored event changed in the account.
    void change(const std::string& id, const std::string& property, Json value);
    void remove(const std::string& id);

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
    ScriptedReply delta(const RecordedRequest& r);
    ScriptedReply create(const RecordedRequest& r);
    ScriptedReply update(const RecordedRequest& r);
    ScriptedReply erase(const RecordedRequest& r);
    void store(Json event); // with the lock held
    void runBeforeWrite();

    struct Stored {
        Json event;
        int version = 0;
        bool deleted = false;
    };

    const Instant stampsFrom_;
    std::string base_; // the server's address, for delta links
    mutable std::mutex mutex_;
    std::map<std::string, Stored> events_;
    std::map<std::string, std::string> transactions_; // transactionId -> event id
    int version_ = 0;
    int creates_ = 0;
    int loseCreateAnswers_ = 0;
    std::function<void()> beforeNextWrite_;
};

} // namespace harbinet::test
