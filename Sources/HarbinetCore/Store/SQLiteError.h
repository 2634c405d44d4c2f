// The error every failing database operation throws, carrying the text for the log and the
// kind of failure, from which the words shown to the user are made.
//
// Message forms: "Can't open <path>: <reason>" for an open, "<database message> in <SQL>"
// for a failing prepare or step, and the database's own text (or "exec failed") for exec.
// The SQL in a message holds only placeholders, never bound values. The message belongs in the
// log: it names tables and statements that mean nothing to a user. `plainText` says what
// happened in words.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace harbinet {

class SQLiteError : public std::runtime_error {
public:
    enum class Kind {
        other,
        readOnly, // the file (or its folder, or the file system) cannot be written
        diskFull,
        busy,      // another connection holds a lock past the busy timeout
        diskError, // the operating system failed a read or write
        damaged,   // corrupt, or not a database at all
        cannotOpen,
        newerSchema,   // written by a newer build: left untouched
        unknownSchema, // a layout this system never wrote
        replaced,      // the file was moved, deleted or written over by another program
    };

    explicit SQLiteError(const std::string& message, Kind kind = Kind::other)
        : std::runtime_error(message), kind_(kind) {}

    // The message, unchanged; also what `what()` returns.
    std::string message() const { return what(); }
    Kind kind() const { return kind_; }

    // The kind of an SQLite result code (primary or extended).
    static Kind kindOfCode(int code);
    // One or two sentences for the user; never SQL, never the database's own wording.
    static std::string plainText(Kind kind);

private:
    Kind kind_;
};

// The words for the user about any failure of a store operation: `SQLiteError::plainText` for
// the store's own errors, a sentence naming the folder for a folder that cannot be made, and a
// general sentence pointing at the log for anything else.
std::string plainStoreError(const std::exception& error);

} // namespace harbinet
