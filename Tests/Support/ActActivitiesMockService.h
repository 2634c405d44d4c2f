// One Act! database's activities as the Act! connector uses them, for mock servers on 127.0.0.1:
// the sign-in ("ann"/"secret" on "Sales", one bearer token), the activity list paged by $top and
// $skip (its StartTime filter is not applied; an "ExternalID eq '...'" filter is), one activity
// read by id, and the writes as the web API's reference has them: POST creates, PATCH changes
// only the members it is given (PUT would replace the whole record), DELETE removes, and a
// read or change of an activity deleted meanwhile answers 404. Each change stamps "edited".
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

class ActActivitiesMockService {
public:
    using Json = nlohmann::json;

    // The service stamps its n-th change n minutes after `stampsFrom`.
    explicit ActActivitiesMockService(Instant stampsFrom) : stampsFrom_(stampsFrom) {}

    void serve(MockHttpServer& server);
    // The address a user would type for this database.
    std::string address() const { return base_ + "/"; }

    // ---- Changes made in Act! -----------------------------------------------------------
    void put(Json activity);
    void change(const std::string& id, const std::string& member, Json value);
    void remove(const std::string& id);

    std::optional<Json> activity(const std::string& id) const;
    std::size_t size() const;
    int creates() const;
    // Runs `step` just before the next POST, PATCH or DELETE is served.
    void beforeNextWrite(std::function<void()> step);
    // The next `count` creates are stored, but their answers are cut off on the way.
    void loseCreateAnswers(int count);

private:
    ScriptedReply activities(const RecordedRequest& r);
    void store(Json activity); // with the lock held
    void runBeforeWrite();

    const Instant stampsFrom_;
    std::string base_;
    mutable std::mutex mutex_;
    std::map<std::string, Json> activities_;
    int version_ = 0;
    int creates_ = 0;
    int loseCreateAnswers_ = 0;
    std::function<void()> beforeNextWrite_;
};

} // namespace harbinet::test
