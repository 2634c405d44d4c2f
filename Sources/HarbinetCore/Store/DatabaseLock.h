// One process at a time owns a database file.
//
// Two processes writing one database (two sessions of the same user, or a start whose runtime
// folder differs from the first's, so the per-user instance socket does not find it) each
// pull, store and push the same events, and double them. The owner holds an exclusive lock
// (flock(2)) on "<database>.lock" beside the file, tied to the file's folder and name rather
// than to any runtime folder, and released by the kernel when the owner ends however it ends.
// The owner writes into the lock file where it can be reached (its instance socket), so a
// later start can hand over to it.
//
// A folder where the lock file can be neither made nor opened cannot hold the database's
// -wal file either: the store then opens the file for reading only, and no lock is needed.
// Not for threads of one process: each lock is its own open file description.
#pragma once

#include <filesystem>
#include <string>

namespace harbinet {

class DatabaseLock final {
public:
    enum class State {
        owned,         // this process owns the database until the lock is destroyed
        heldElsewhere, // another process owns it
        unavailable,   // no lock file could be had (a folder nobody may write, say)
    };

    // "<database>.lock" beside the database file.
    static std::filesystem::path lockPathFor(const std::filesystem::path& database);

    // Takes the lock without waiting, creating the lock file (mode 0600) when needed. Once
    // owned, the lock file holds `ownerAddress` and nothing else.
    explicit DatabaseLock(const std::filesystem::path& database, const std::string& ownerAddress = {});
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    DatabaseLock(DatabaseLock&&) = delete;
    DatabaseLock& operator=(DatabaseLock&&) = delete;

    State state() const { return state_; }
    // What the owner wrote into the lock file (at most a few kilobytes), when it is held
    // elsewhere; empty otherwise. Outside input: only ever an address to try, never a path to
    // write or a command.
    const std::string& ownerAddress() const { return ownerAddress_; }

private:
    int fd_ = -1;
    State state_ = State::unavailable;
    std::string ownerAddress_;
};

} // namespace harbinet
