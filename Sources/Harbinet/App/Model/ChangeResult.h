// What became of a save, delete or move, so a view can keep the user's draft when the change
// did not happen.
#pragma once

#include <string>

namespace harbinet {

struct ChangeResult {
    enum class Status {
        ok,      // written (or there was nothing to write)
        refused, // not allowed (one occurrence of a series the source cannot change); nothing written
        failed,  // the store refused a write; `message` says why, nothing of the change stays
    };
    Status status = Status::ok;
    std::string message;

    static ChangeResult ok() { return {}; }
    static ChangeResult refused(std::string message) { return {Status::refused, std::move(message)}; }
    static ChangeResult failed(std::string message) { return {Status::failed, std::move(message)}; }
    bool isOk() const { return status == Status::ok; }
    friend bool operator==(const ChangeResult&, const ChangeResult&) = default;
};

} // namespace harbinet
