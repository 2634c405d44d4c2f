// The test Kestrune service: its answers to login, change stamps, paged reads and uploads.
#include "MockKestruneService.h"

#include "MockHttpServer.h"
#include "Sync/Connectors/Kestrune/KestruneAuth.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace harbinet::test {

using Json = nlohmann::json;

// The handler keeps a pointer to this object, so the service must outlive the server's last
// request.
void MockKestruneService::serveOn(MockHttpServer& server) {
    server.onRequest("POST", paths, [this](const RecordedRequest& request) { return answer(request); });
}

// The order of the checks is part of the behaviour: the password is tested on every request, login
// and change stamps need no session, and the rest does. The lock is held to the end, so page(),
// update(), find() and tick() rely on it and must not lock again.
ScriptedReply MockKestruneService::answer(const RecordedRequest& request) {
    const Json body = Json::parse(request.body);
    std::lock_guard lock(mutex_);
    if (body.value("Password", "") != KestruneAuth::md5(password)) {
        return ScriptedReply::json(R"({"Result":"1"})");
    }
    if (request.path == "/v1/login.php") {
        // Each login ends the session before it: after "S2" is given out, a request with "S1" gets
        // "Invalid Session".
        session_ = "S" + std::to_string(++logins_);
        sessionDevice_ = body.value("DeviceId", "");
        return ScriptedReply::json(Json{{"Session", session_}, {"Servertime", "now"}}.dump());
    }
    if (request.path == "/v1/modified.php") {
        // A device's own uploads are taken off. With a stamp of 3, an upload by one device makes
        // it 4 with one own change: that device still reads 3, another reads 4.
        return ScriptedReply::json(Json{
            {"ModifiedD", std::to_string(stampD_ - ownChangesD_[body.value("DeviceId", "")])},
            {"ModifiedY",
             std::to_string(stampY_)}}.dump());
    }
    if (body.value("Session", "") != session_) {
        return ScriptedReply::json(R"({"Error":"Invalid Session"})");
    }
    if (request.path == "/v1/getdata.php") {
        return ScriptedReply::json(page(body).dump());
    }
    if (request.path == "/v1/update.php") {
        // The exchange clears the mark, so one upload is lost and its repeat is answered normally.
        if (const auto lose = std::exchange(loseUpload_, std::nullopt)) {
            return ScriptedReply::cutOff(*lose ? update(body).dump() : "{}", 0); // no answer arrives
        }
        return ScriptedReply::json(update(body).dump());
    }
    return ScriptedReply::json("{}");
}

void MockKestruneService::putRow(Json row) {
    std::lock_guard lock(mutex_);
    row["Modified"] = tick();
    row["DeviceId"] = "OTHER-DEVICE";
    if (Json* existing = find(row["Id"])) {
        // Merges: members the new row does not name keep their values, a "Deleted" mark included.
        existing->update(row);
    } else {
        calendar_.push_back(row);
    }
    ++stampD_;
}

void MockKestruneService::putCategory(Json row) {
    std::lock_guard lock(mutex_);
    row["Modified"] = tick();
    categories_.push_back(std::move(row));
    ++stampY_;
}

void MockKestruneService::purgeRow(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(calendar_, [&](const Json& row) { return row["Id"] == id; });
}

void MockKestruneService::loseNextUploadAnswer(bool stored) {
    std::lock_guard lock(mutex_);
    loseUpload_ = stored;
}

std::vector<Json> MockKestruneService::rows() const {
    std::lock_guard lock(mutex_);
    return calendar_;
}

Json MockKestruneService::page(const Json& body) {
    const std::string table = body["Table"];
    // A copy, so filtering and sorting leave the order that rows() returns untouched.
    std::vector<Json> rows = table == "Category" ? categories_ : calendar_;
    if (body.contains("Modified")) {
        const std::string since = body["Modified"];
        // Strictly later than the mark: a row stamped exactly at it is left out. The texts have a
        // fixed width, so comparing them compares the times.
        std::erase_if(rows, [&](const Json& row) { return row["Modified"].get<std::string>() <= since; });
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        return a["Modified"].get<std::string>() < b["Modified"].get<std::string>();
    });
    const std::size_t offset = std::stoul(body["Offset"].get<std::string>());
    const std::size_t limit = std::stoul(body["Limit"].get<std::string>());
    std::size_t first = offset;
    std::size_t count = limit;
    // The offsets asked for count filler too, so they must be mapped back to real rows. With 5
    // rows, 2 a page and a limit of 100, offset 0 starts at row 0, 100 at row 2 and 200 at row 4.
    // An offset not handed out by the current read gives an empty page.
    if (rowsPerPage_ > 0) {
        if (offset == 0) {
            pageStarts_.clear();
        }
        const auto start = pageStarts_.find(offset);
        first = offset == 0 ? 0 : start == pageStarts_.end() ? rows.size() : start->second;
        count = std::min(rowsPerPage_, limit);
    }
    Json slice = Json::array();
    for (std::size_t i = first; i < rows.size() && i < first + count; ++i) {
        slice.push_back(rows[i]);
    }
    // Only when rows remain is the page filled up and the next offset noted; the last page stays
    // short.
    if (rowsPerPage_ > 0 && first + count < rows.size()) {
        while (slice.size() < limit) {
            slice.push_back({{"Note", "filler"}});
        }
        pageStarts_[offset + limit] = first + count;
    }
    return Json{{table, slice}};
}

Json MockKestruneService::update(const Json& body) {
    // "Deletes" is answered as an object keyed by id, the other two as lists. Inserts run first,
    // so an update or delete can name a row inserted by the same upload.
    Json answer = {{"Inserts", Json::array()}, {"Updates", Json::array()}, {"Deletes", Json::object()}};
    for (Json record : body["Inserts"]) {
        const std::string tempId = record["TempId"];
        const std::string id =
            record.contains("Id") ? record["Id"].get<std::string>() : "K" + std::to_string(++ids_);
        record.erase("TempId");
        record["Id"] = id;
        record["Modified"] = tick();
        // "Id" keys the table: an insert naming a row it has replaces that row.
        if (Json* existing = find(id)) {
            *existing = record;
        } else {
            calendar_.push_back(record);
        }
        answer["Inserts"].push_back({{"Result", "OK"}, {"TempId", tempId}, {"Id", id}});
    }
    for (const auto& record : body["Updates"]) {
        Json* row = find(record["Id"]);
        // A row deleted at the service stays deleted: the upload names a row it no longer has.
        if (row && row->value("Deleted", "0") == "1") {
            row = nullptr;
        }
        if (row) {
            row->update(record);
            (*row)["Modified"] = tick();
        }
        answer["Updates"].push_back({{"Result", row ? "OK" : "NOT FOUND"}, {"Id", record["Id"]}});
    }
    for (const auto& record : body["Deletes"]) {
        // The row is kept, marked and stamped anew, so reads from an earlier mark still deliver
        // the deletion.
        Json* row = find(record["Id"]);
        if (row) {
            (*row)["Deleted"] = "1";
            (*row)["Modified"] = tick();
        }
        answer["Deletes"][record["Id"].get<std::string>()] = row ? "OK" : "NOT FOUND";
    }
    // Both counters go up once an upload, however many records it holds, which leaves the
    // uploading device's stamp unchanged. The device is the one that logged in last.
    ++stampD_;
    ++ownChangesD_[sessionDevice_];
    return answer;
}

// The pointer goes into calendar_ and is good only until a row is added or removed.
Json* MockKestruneService::find(const Json& id) {
    for (auto& row : calendar_) {
        if (row["Id"] == id) {
            return &row;
        }
    }
    return nullptr;
}

// Pacific wall-clock texts one minute apart, in order.
std::string MockKestruneService::tick() {
    // The first stamp is 10:01:00 and the 61st is 11:01:00.
    const int minutes = ++clock_;
    char text[32];
    std::snprintf(text, sizeof text, "2024-05-01 %02d:%02d:00", 10 + minutes / 60, minutes % 60);
    return text;
}

} // namespace harbinet::test
