// The error every failing database operation throws, carrying the text shown to the user.
//
// Message forms: "Can't open <path>: <reason>" for an open, "<database message> in <SQL>"
// for a failing prepare or step, and the database's own text (or "exec failed") for exec.
// The SQL in a message holds only placeholders, never bound values.
#pragma once

#include <stdexcept>
#include <string>

namespace harbinet {

class SQLiteError : public std::runtime_error {
public:
    explicit SQLiteError(const std::string& message) : std::runtime_error(message) {}

    // The message, unchanged; also what `what()` returns.
    std::string message() const { return what(); }
};

} // namespace harbinet
