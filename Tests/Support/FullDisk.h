// A disk that runs out of space when a test says so: SQLite's files are reached through a thin
// layer over the operating system's file system (an SQLite VFS made the default one), which
// refuses every write with SQLITE_FULL while the disk is full, as SQLite reports a write that
// found no space. Reads, locks and the shared-memory index go on as before.
//
// Only connections opened after the first FullDisk was made go through the layer: make it
// before the store or model under test.
#pragma once

namespace harbinet::test {

class FullDisk {
public:
    FullDisk();
    // The disk has room again.
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // From now on every write to a database file, its journal or its write-ahead log fails.
    void fill();
    // Writes succeed again.
    void makeRoom();
};

} // namespace harbinet::test
