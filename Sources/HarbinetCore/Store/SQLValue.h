// One SQLite value: a bind parameter or a column read back from a row.
//
// A tagged union of exactly four kinds (integer, real, text, NULL). The two accessors read a
// value the way the store's row readers need it: `int64` accepts an integer, a real
// (truncated) or a strictly decimal text; `string` renders numbers as text. A BLOB is never
// produced here: the statement layer turns a non-empty blob into text and an empty one into
// NULL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace harbinet {

class SQLValue {
public:
    enum class Kind { integer, real, text, null };

    SQLValue() = default; // NULL
    SQLValue(std::nullopt_t) {}
    SQLValue(std::int64_t v) : value_(v) {}
    SQLValue(int v) : value_(static_cast<std::int64_t>(v)) {}
    SQLValue(double v) : value_(v) {}
    SQLValue(std::string v) : value_(std::move(v)) {}
    SQLValue(std::string_view v) : value_(std::string(v)) {}
    SQLValue(const char* v) : value_(std::string(v)) {}
    // Texts and integers that may be absent bind as NULL when absent.
    SQLValue(const std::optional<std::string>& v) {
        if (v) {
            value_ = *v;
        }
    }
    SQLValue(std::optional<std::int64_t> v) {
        if (v) {
            value_ = *v;
        }
    }
    SQLValue(bool) = delete; // flags are written as explicit 0 or 1

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The payload of each kind; only valid for that kind.
    std::int64_t intValue() const { return std::get<std::int64_t>(value_); }
    double doubleValue() const { return std::get<double>(value_); }
    const std::string& textValue() const { return std::get<std::string>(value_); }

    // Integer: itself. Real: truncated toward zero (none when not finite or out of range).
    // Text: an optional sign and one or more ASCII digits, nothing else, within 64 bits.
    // NULL: none.
    std::optional<std::int64_t> int64() const;

    // Integer: its decimal text. Real: the shortest text that reads back as the same double,
    // whole numbers with one fractional zero ("2.0"). Text: itself. NULL: none.
    std::optional<std::string> string() const;

    // Same kind and equal payload; a NaN equals nothing.
    friend bool operator==(const SQLValue&, const SQLValue&) = default;

private:
    std::variant<std::int64_t, double, std::string, std::monostate> value_{std::monostate{}};
};

// One result row: column name to value. Every result column is present; when two columns
// share a name the later one wins.
using SQLRow = std::unordered_map<std::string, SQLValue>;

} // namespace harbinet
