// A small Kestrune sync service for tests that drive the real connector over a MockHttpServer:
// the "Calendar" and "Category" tables with their change stamps, sessions, reads paged by
// offset from a modification mark, and uploads answered in the forms the connector reads.
// Another device's edits are made directly on the tables (putRow, putCategory); the rows the
// connector uploads keep the device id it sent. "Id" keys the calendar table: an insert that
// names the id of a row replaces it. The calendar stamp a device is given counts
// the changes of the other devices only: its own uploads don't make it read the table again,
// so a stamp it saved too early shows. The account's password is "secret".
//
// Pages normally hold as many rows as asked for. With `rowsPerPage` set, every page but the
// last of a read carries that many rows and is filled up to the asked size with rows that
// name no event (no id), so a handful of rows is enough to make a read take several pages.
// Thread-safe.
#pragma once

#include "RecordedRequest.h"
#include "ScriptedReply.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::test {

class MockHttpServer;

class MockKestruneService {
public:
    // The paths the service answers, below "/v1/".
    static constexpr const char* paths = "/v1/(login|modified|getdata|update|logout)\\.php";
    static constexpr const char* password = "secret";

    explicit MockKestruneService(std::size_t rowsPerPage = 0) : rowsPerPage_(rowsPerPage) {}

    // Answers `paths` on `server`.
    void serveOn(MockHttpServer& server);
    // The answer to one request to `paths`.
    ScriptedReply answer(const RecordedRequest& request);

    // Adds a calendar row of another device, or changes the members it names of the row with
    // its "Id"; either way the row is modified now.
    void putRow(nlohmann::json row);
    void putCategory(nlohmann::json row);
    // Removes a row without a change stamp (purged at the service): only an upload naming it
    // learns that it is gone ("NOT FOUND").
    void purgeRow(const std::string& id);
    // The next "update.php" is carried out, then its connection drops before the answer (with
    // `stored` false it drops before anything is stored).
    void loseNextUploadAnswer(bool stored = true);
    // Every calendar row, those marked deleted too, in the order they were added.
    std::vector<nlohmann::json> rows() const;

private:
    nlohmann::json page(const nlohmann::json& body);
    nlohmann::json update(const nlohmann::json& body);
    nlohmann::json* find(const nlohmann::json& id);
    std::string tick();

    const std::size_t rowsPerPage_;
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> calendar_;
    std::vector<nlohmann::json> categories_;
    int stampD_ = 1;
    std::map<std::string, int> ownChangesD_; // device id → calendar changes it uploaded
    int stampY_ = 1;
    int clock_ = 0;
    int ids_ = 0;
    int logins_ = 0;
    std::optional<bool> loseUpload_; // whether the lost upload is stored
    std::string session_;
    std::string sessionDevice_;
    // With rowsPerPage_: the offset of each further page of the current read → its first row.
    std::map<std::size_t, std::size_t> pageStarts_;
};

} // namespace harbinet::test
