// Opening the store: where the database lives, how its folder and file are created, and the
// connection's lifetime.
//
// The data folder follows the XDG Base Directory specification ($XDG_DATA_HOME, else
// ~/.local/share). Calendars and sync state are personal data, so a folder this code creates
// gets mode 0700 and a new database file 0600; SQLite gives its -wal and -shm files the mode
// of the database file. Existing folders and files keep the modes they have; a file without
// write permission is opened read-only and the store says so (`isReadOnly`).
#include "Store/CalendarStore.h"

#include "Store/Schema.h"
#include "Store/StoredText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace harbinet {
namespace {

namespace fs = std::filesystem;

// Creates `folder` and any missing parents with mode 0700 (the umask may only narrow it).
void createPrivateFolders(const fs::path& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return;
    }
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        createPrivateFolders(parent);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw fs::filesystem_error("cannot create the data folder", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    if (!fs::is_directory(folder, ec)) {
        throw fs::filesystem_error("cannot create the data folder", folder,
                                   std::make_error_code(std::errc::not_a_directory));
    }
}

// Creates an empty database file readable by its owner only, unless it exists. Errors are
// left to SQLite's open, which reports them in its own words.
void createPrivateFile(const fs::path& file) {
    if (file.empty() || file == ":memory:") {
        return;
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

// A file nobody may write (or this process may not): the user's way of saying "read only",
// which holds even for a process that could write it anyway (root).
bool isMarkedReadOnly(const fs::path& file) {
    if (file.empty() || file == ":memory:") {
        return false;
    }
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0;
}

// A folder where no file may be made: SQLite could not make the -wal and -shm files beside the
// database that a write needs, so the file is read as one nobody may write, however writable
// the file itself is.
bool isFolderReadOnly(const fs::path& file) {
    if (file.empty() || file == ":memory:") {
        return false;
    }
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(folder.c_str(), W_OK) != 0;
}

// How a second connection reads a file nobody may write: unchanging (no lock, no -wal or -shm
// made beside it) unless a -wal file beside it holds changes that an unchanging read would miss.
SQLiteDB::Access readAccessFor(const fs::path& file, bool markedReadOnly) {
    if (!markedReadOnly) {
        return SQLiteDB::Access::readOnly;
    }
    std::error_code ec;
    const auto walSize = fs::file_size(fs::path(file.string() + "-wal"), ec);
    return !ec && walSize > 0 ? SQLiteDB::Access::readOnly : SQLiteDB::Access::readOnlyUnchanging;
}

std::string journalMode(SQLiteDB& db) {
    const auto rows = db.query("PRAGMA journal_mode");
    return rows.empty() ? std::string() : storedText::textColumn(rows.front(), "journal_mode").value_or("");
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

} // namespace

fs::path CalendarStore::defaultPath() {
    fs::path dataHome;
    // The XDG specification ignores a relative XDG_DATA_HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        dataHome = xdg;
    } else {
        dataHome = homeFolder() / ".local" / "share";
    }
    const fs::path folder = dataHome / "Harbinet";
    try {
        createPrivateFolders(folder);
    } catch (const fs::filesystem_error&) {
        // Opening the store reports the problem when it tries again.
    }
    return folder / "harbinet.db";
}

fs::path CalendarStore::configuredPath() {
    if (const char* override = std::getenv("HBT_DB_PATH")) {
        return override;
    }
    return defaultPath();
}

CalendarStore::CalendarStore(fs::path url) : url_(std::move(url)) {
    createPrivateFolders(url_.parent_path());
    createPrivateFile(url_);
    folderReadOnly_ = !isMarkedReadOnly(url_) && isFolderReadOnly(url_);
    const bool markedReadOnly = isMarkedReadOnly(url_) || folderReadOnly_;
    readAccess_ = readAccessFor(url_, markedReadOnly);
    bool switchesToWAL = false;
    {
        // The version is read before anything could write (even the switch to WAL), so the file
        // of a newer build stays exactly as that build left it.
        SQLiteDB probe(url_.string(), readAccess_);
        schema::refuseUnknown(schema::storedVersion(probe));
        switchesToWAL = !markedReadOnly && journalMode(probe) != "wal";
    }
    if (switchesToWAL) {
        // The switch rewrites the file's header: a damaged file must be found before it.
        checkIntegrity();
    }
    db_ =
        std::make_unique<SQLiteDB>(url_.string(), markedReadOnly ? readAccess_ : SQLiteDB::Access::readWrite);
    readOnly_ = db_->isReadOnly();
    // Asked before writes are held: SQLite counts even a query of the journal mode as a write.
    const bool writeAheadLog = journalMode(*db_) == "wal";
    if (!readOnly_) {
        db_->holdWritesUntil([this] { checkIntegrity(); });
        schema::migrate(*db_);
    } else if (schema::storedVersion(*db_) != schema::currentVersion) {
        throw SQLiteError("The database needs its schema brought to version " +
                              std::to_string(schema::currentVersion) + " but is read-only",
                          SQLiteError::Kind::readOnly);
    }
    openReader(writeAheadLog);
    if (!readOnly_ && url_ != ":memory:" && !url_.empty()) {
        markFile(writeAheadLog);
        db_->watchCommits([this] { return holdsItsFile(); }, [this, writeAheadLog] { markFile(writeAheadLog); });
    }
}

// ---- The file under the store --------------------------------------------------------------

namespace {

std::optional<struct stat> statOf(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

std::int64_t modifiedNs(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

} // namespace

void CalendarStore::markFile(bool withContent) {
    std::lock_guard lock(fileMutex_);
    const auto info = statOf(url_);
    if (!info) {
        fileState_ = FileState::movedOrDeleted;
        return;
    }
    // A checkpoint writes into the file this store opened: when the path holds another, that
    // stays so.
    if (fileMark_ && (fileMark_->device != info->st_dev || fileMark_->inode != info->st_ino)) {
        fileState_ = FileState::movedOrDeleted;
        return;
    }
    fileMark_ = FileMark{info->st_dev, info->st_ino, info->st_size, modifiedNs(*info)};
    markedContent_ = withContent;
    // The store's own -wal and -shm files, made by the writes of opening.
    for (auto [suffix, mark] : {std::pair{"-wal", &logMark_}, std::pair{"-shm", &indexMark_}}) {
        if (const auto beside = statOf(fs::path(url_.string() + suffix)); beside && !*mark) {
            *mark = FileMark{beside->st_dev, beside->st_ino, 0, 0};
        }
    }
}

CalendarStore::FileState CalendarStore::fileStateLocked() {
    if (!fileMark_ || fileState_ != FileState::own) {
        return fileState_;
    }
    const auto info = statOf(url_);
    if (!info || info->st_dev != fileMark_->device || info->st_ino != fileMark_->inode) {
        fileState_ = FileState::movedOrDeleted;
    } else if (markedContent_ && (info->st_size != fileMark_->size || modifiedNs(*info) != fileMark_->modifiedNs)) {
        // In write-ahead mode only this store's checkpoints write the file, and each one marks it.
        fileState_ = FileState::writtenOver;
    }
    return fileState_;
}

bool CalendarStore::holdsItsFile() {
    std::lock_guard lock(fileMutex_);
    return fileStateLocked() == FileState::own;
}

void CalendarStore::checkIntegrity() {
    std::lock_guard lock(integrityMutex_);
    if (integrity_ == Integrity::unchecked) {
        std::string finding;
        try {
            // A connection of its own: the check reads the whole file, and the views' reader and
            // the store's own connection stay free meanwhile. One finding is enough to refuse.
            SQLiteDB checker(url_.string(), readAccess_);
            const auto rows = checker.query("PRAGMA quick_check(1)");
            finding = rows.empty()
                          ? std::string("no answer")
                          : storedText::textColumn(rows.front(), "quick_check").value_or("no answer");
        } catch (const SQLiteError& error) {
            if (error.kind() != SQLiteError::Kind::damaged) {
                throw; // not an answer about the file: the next write asks again
            }
            finding = error.message();
        }
        integrity_ = finding == "ok" ? Integrity::sound : Integrity::damaged;
        damage_ = integrity_ == Integrity::damaged ? finding : std::string();
        std::error_code ec;
        const auto logSize = fs::file_size(fs::path(url_.string() + "-wal"), ec);
        if (integrity_ == Integrity::damaged && db_ && !ec && logSize > 0) {
            // Not even the close may write: it would copy the -wal file into the database file.
            db_->keepLogOnClose();
        }
    }
    if (integrity_ == Integrity::damaged) {
        throw SQLiteError("The database failed its integrity check, so nothing is written to it: " + damage_,
                          SQLiteError::Kind::damaged);
    }
}

bool CalendarStore::damageIsInTheLog(const fs::path& file) {
    std::error_code ec;
    const auto walSize = fs::file_size(fs::path(file.string() + "-wal"), ec);
    if (ec || walSize == 0) {
        return false;
    }
    try {
        // Read unchanging, SQLite reads the database file alone and leaves the -wal file out.
        SQLiteDB alone(file.string(), SQLiteDB::Access::readOnlyUnchanging);
        const auto rows = alone.query("PRAGMA quick_check(1)");
        return !rows.empty() && storedText::textColumn(rows.front(), "quick_check").value_or("") == "ok";
    } catch (const SQLiteError&) {
        return false;
    }
}

void CalendarStore::openReader(bool writeAheadLog) {
    // A read-only store keeps its index in TEMP tables of its own connection, which a second
    // connection would not see.
    if (readOnly_) {
        return;
    }
    // Only write-ahead logging lets a reader see the last commit while a writer works; in any
    // other mode a second connection would wait for the writer just as the mutex does.
    if (!writeAheadLog) {
        return;
    }
    try {
        // Used only inside viewRead, under `readerMutex_`.
        reader_ = std::make_unique<SQLiteDB>(url_.string(), SQLiteDB::Access::readOnly,
                                             SQLiteDB::Locking::byCaller);
    } catch (const SQLiteError&) {
        reader_.reset(); // the views read on the store's connection
    }
}

CalendarStore::~CalendarStore() {
    if (db_ && !released_) {
        closeFile();
    }
}

void CalendarStore::releaseFile() {
    std::scoped_lock lock(mutex_, readerMutex_);
    if (released_) {
        return;
    }
    released_ = true;
    const bool hadReader = reader_ != nullptr;
    closeFile();
    // What every operation meets from now on: the tables, empty, in memory, and a refusal of
    // every commit, so reads find nothing and writes throw as for a replaced file.
    db_ = std::make_unique<SQLiteDB>(":memory:");
    schema::migrate(*db_);
    db_->watchCommits([] { return false; }, {});
    if (hadReader) {
        // A view's read may have chosen the reader's lock already; it finds a reader there.
        reader_ = std::make_unique<SQLiteDB>(":memory:");
    }
}

void CalendarStore::closeFile() {
    FileState state = FileState::own;
    {
        std::lock_guard lock(fileMutex_);
        state = fileStateLocked();
    }
    bool damaged = false;
    {
        std::lock_guard lock(integrityMutex_);
        damaged = integrity_ == Integrity::damaged;
    }
    std::error_code ec;
    const auto logSize = fs::file_size(fs::path(url_.string() + "-wal"), ec);
    // Closing copies the -wal file into the database file: into a damaged one nothing may be
    // written, and a file written over in place shares the inode this store opened, so its new
    // content would take this store's old pages.
    if ((damaged && !ec && logSize > 0) || state == FileState::writtenOver) {
        db_->keepLogOnClose();
    } else if (state == FileState::movedOrDeleted) {
        // SQLite leaves the log of a file no longer at its path as it is. The file moved away
        // (wherever it is now: its inode is the one this store opened) gets what is in it.
        try {
            db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const SQLiteError&) {
            // Its changes stay out of the moved file; the next opening at the path must not
            // read them either.
        }
    }
    reader_.reset();
    db_.reset();
    if (state != FileState::own) {
        // Left at the path, this store's -wal and -shm files would be read as part of whatever
        // file is there at the next opening. Ones put there by someone else stay.
        std::lock_guard lock(fileMutex_);
        for (const auto& [suffix, mark] : {std::pair{"-wal", logMark_}, std::pair{"-shm", indexMark_}}) {
            const fs::path beside(url_.string() + suffix);
            const auto info = statOf(beside);
            if (mark && info && info->st_dev == mark->device && info->st_ino == mark->inode) {
                fs::remove(beside, ec);
            }
        }
    }
}

} // namespace harbinet
