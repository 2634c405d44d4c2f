// The only gateway to the calendar database.
//
// One store exists per process. It opens (and creates) the file, brings its schema to the
// current version, and then serves every operation on events, categories, sources, source
// calendars, alarm states and the instance index. Every public operation takes the store's one
// mutex for its whole duration, so statements of different callers never interleave and each
// transaction runs with nothing else between its BEGIN and COMMIT. A public operation must
// never be called while that mutex is held (from inside another operation).
//
// The reads the calendar views make while they draw (the index rows of the visible days, the
// upcoming rows, the open calls) go through a second, read-only connection with a mutex of its
// own. The database runs with write-ahead logging, so that connection reads the last committed
// state while a rebuild or a sync writes: the views show the index as the last rebuild or
// update committed it, and never wait for the next. A database that cannot have such a reader
// (in memory, or not in write-ahead mode) serves those reads on the one connection.
//
// A damaged file is never written: before the first change of a run the store checks the file
// (SQLite's quick_check, which reads every page), on a connection of its own. The check costs
// time in proportion to the file, so it is not part of opening a file that opening does not
// change: the application runs it after its first paint (`checkIntegrity`), and any write that
// comes first waits for it. A file opening must change (switched to write-ahead logging, or
// migrated) is checked while it opens.
//
// A file nobody may write is opened read-only without a lock and without -wal or -shm files
// beside it (unless a -wal file there holds changes, which only such a read honours). Its
// instance index is rebuilt into TEMP tables of the store's connection, which shadow the
// file's own: the views show the file's current events, and the file is never touched.
//
// Errors: reads swallow database errors and return none, an empty list or 0; writes throw
// the SQLiteError of the failing statement, after rolling back their transaction.
//
// The store is one part per concern, each a class with its own header and source over the
// connection, mutexes and event row reader they share (StoreCore, a virtual base of each):
// EventTable (events), CategoryTable, SourceTable (sources and their calendars),
// AlarmStateTable, SyncWrites (the sync engine's guarded writes), InstanceIndex (the index's
// rebuild, its reuse and its record), IndexUpdates (the index made again for the events one
// write changes) and IndexReads (the views' reads of the index). EventTable stands on
// IndexUpdates, which stands on InstanceIndex: a write of the user's events updates the index
// in its own transaction. CalendarStore derives from them all publicly, so their operations and
// types are its own (`store.save`, `CalendarStore::RebuildOptions`); this header and
// CalendarStore.cpp add only opening and closing the file.
#pragma once

#include "Store/AlarmStateTable.h"
#include "Store/CategoryTable.h"
#include "Store/EventTable.h"
#include "Store/IndexReads.h"
#include "Store/SQLiteDB.h"
#include "Store/SourceTable.h"
#include "Store/StoreCore.h"
#include "Store/SyncWrites.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace harbinet {

class CalendarStore final : protected virtual StoreCore,
                            public EventTable,
                            public CategoryTable,
                            public SourceTable,
                            public AlarmStateTable,
                            public SyncWrites,
                            public IndexReads {
public:
    // ---- Opening -------------------------------------------------------------------------

    // $XDG_DATA_HOME/Harbinet/harbinet.db, or ~/.local/share/Harbinet/harbinet.db when
    // XDG_DATA_HOME is unset, empty or relative. The folder is created (mode 0700) with any
    // missing parents; a failure to create it is ignored here.
    static std::filesystem::path defaultPath();

    // The database the application opens: the value of HBT_DB_PATH when the environment
    // holds that variable, otherwise `defaultPath()`.
    static std::filesystem::path configuredPath();

    // Creates the parent folder (mode 0700, with missing parents), creates the file with mode
    // 0600 when it does not exist, opens it and migrates it. Throws
    // std::filesystem::filesystem_error when the folder cannot be made (nothing is opened),
    // or the SQLiteError of the open or the migration (the connection is closed again): of
    // kind `newerSchema` for a newer build's file, which is not written to, of kind
    // `readOnly` for a read-only file that would need migrating, and of kind `damaged` for a
    // file that opening would change and that fails the integrity check (left as it was).
    explicit CalendarStore(std::filesystem::path url);
    ~CalendarStore();
    CalendarStore(const CalendarStore&) = delete;
    CalendarStore& operator=(const CalendarStore&) = delete;
    CalendarStore(CalendarStore&&) = delete;
    CalendarStore& operator=(CalendarStore&&) = delete;

    // The database file given at creation.
    const std::filesystem::path& url() const { return url_; }
    // True when the file could only be opened for reading (it has no write permission, or
    // its file system is read-only): reads work, every write throws SQLiteError of kind
    // `readOnly`.
    bool isReadOnly() const { return readOnly_; }
    // True when it is read-only because the file's folder cannot be written (a write needs the
    // -wal and -shm files beside the file), though the file itself could be.
    bool isReadOnlyForItsFolder() const { return readOnly_ && folderReadOnly_; }

    // For a file found damaged: true when the file alone, without the non-empty -wal file beside
    // it, passes the integrity check, so the -wal file is what does not belong there (left over
    // from before the file was put back from a backup, say). False when there is no such -wal
    // file, or the file alone is damaged too, or the check cannot run. Reads the whole file.
    static bool damageIsInTheLog(const std::filesystem::path& file);

    // Checks the file's integrity unless that was done in this run (SQLite's quick_check, on a
    // connection of its own, so the views' reads and the store's mutex are not held meanwhile).
    // Throws SQLiteError of kind `damaged` (with the check's first finding) for a damaged file:
    // from then on every write throws the same error and the file stays exactly as it is. Any
    // other failure of the check (the disk, say) is thrown with its own kind, and the next write
    // checks again. Every write runs this first; the first caller pays for the check, later ones
    // get its answer. Any thread.
    void checkIntegrity();

    // Whether the file at `url()` is still the one this store opened and wrote. Once it is not
    // (moved away or deleted, another file put in its place, or written over in place by another
    // program) it never is again: every write throws SQLiteError of kind `replaced` (each commit
    // asks first), and closing the store writes nothing into whatever is at that path now (a
    // file written over in place loses this store's -wal and -shm files, which belong to the
    // content it replaced). A stat of the path; any thread. The application also asks on a
    // timer, to reopen the path and say so before the user makes a change that cannot be saved.
    bool holdsItsFile();
    // Closes the store's connections to its file once it no longer holds it, so the file now at
    // the path can be opened (by a new store) without meeting this store's -wal and -shm files
    // there: closing moves them into the file this store opened, or (for a file written over in
    // place) removes them. The store stays usable by whoever still holds it: reads find nothing
    // and writes throw SQLiteError of kind `replaced`. Waits for the operations under way.
    void releaseFile();

private:
    // Opens `reader_` when the database runs with write-ahead logging (`writeAheadLog`).
    void openReader(bool writeAheadLog);

    std::filesystem::path url_;
    bool folderReadOnly_ = false; // opened for reading because its folder cannot be written
    // The file under the store: what the path showed after opening and after each checkpoint of
    // this store's own (device and inode; in write-ahead mode also size and modification time,
    // which only a checkpoint changes), and whether it still shows that.
    struct FileMark {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
    };
    enum class FileState { own, movedOrDeleted, writtenOver };
    std::mutex fileMutex_;              // taken after `mutex_` when both are held
    std::optional<FileMark> fileMark_;  // none: not watched (in memory, or opened for reading)
    std::optional<FileMark> logMark_;   // the -wal file this store made (device and inode)
    std::optional<FileMark> indexMark_; // its -shm file
    bool markedContent_ = false;        // the size and time are part of the mark
    FileState fileState_ = FileState::own;
    // Compares the path with the mark, once it differs for good; the caller holds fileMutex_.
    FileState fileStateLocked();
    // Marks the file at the path as this store's (after opening, after a checkpoint).
    void markFile(bool withContent);
    bool released_ = false; // releaseFile ran (mutex_)
    // Closes the connections to the file as described at `releaseFile`; the caller holds both
    // mutexes, or is the destructor.
    void closeFile();
    SQLiteDB::Access readAccess_ = SQLiteDB::Access::readOnly; // how a second connection reads
    enum class Integrity { unchecked, sound, damaged };
    std::mutex integrityMutex_;                  // taken after `mutex_` when both are held
    Integrity integrity_ = Integrity::unchecked; // guarded by integrityMutex_
    std::string damage_;                         // the check's first finding, once damaged
};

} // namespace harbinet
