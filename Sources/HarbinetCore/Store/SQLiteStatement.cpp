// One compiled SQLite statement that can be bound, stepped and reset many times.
#include "Store/SQLiteStatement.h"

#include "Store/SQLiteError.h"

#include <sqlite3.h>
#include <utility>

namespace harbinet {
namespace {

// Decodes UTF-8, replacing each ill-formed subsequence with U+FFFD (the "maximal subpart"
// practice of the Unicode standard, chapter 3), so every text read back is valid UTF-8.
std::string repairUtf8(const unsigned char* bytes, std::size_t length) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) {
                low = 0xA0; // no overlong forms
            } else if (lead == 0xED) {
                high = 0x9F; // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F; // nothing above U+10FFFF
            }
        } else {
            out += replacement;
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= need && i + j < length; ++j) {
            const unsigned char c = bytes[i + j];
            const unsigned char lo = j == 1 ? low : 0x80;
            const unsigned char hi = j == 1 ? high : 0xBF;
            if (c < lo || c > hi) {
                break;
            }
        }
        if (j == need + 1) {
            out.append(reinterpret_cast<const char*>(bytes + i), need + 1);
        } else {
            out += replacement;
        }
        i += j;
    }
    return out;
}

} // namespace

SQLiteStatement::SQLiteStatement(sqlite3* db, sqlite3_stmt* stmt, std::string_view sql)
    : db_(db), stmt_(stmt), sql_(sql) {}

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      sql_(std::move(other.sql_)) {}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        sql_ = std::move(other.sql_);
    }
    return *this;
}

SQLiteStatement::~SQLiteStatement() {
    sqlite3_finalize(stmt_);
}

void SQLiteStatement::fail() const {
    throw SQLiteError(std::string(sqlite3_errmsg(db_)) + " in " + sql_,
                      SQLiteError::kindOfCode(sqlite3_extended_errcode(db_)));
}

void SQLiteStatement::bind(int index, const SQLValue& value) {
    // Bind result codes are not checked: a bad index or a too-large value surfaces as the
    // step's error.
    switch (value.kind()) {
    case SQLValue::Kind::integer:
        sqlite3_bind_int64(stmt_, index, value.intValue());
        break;
    case SQLValue::Kind::real:
        sqlite3_bind_double(stmt_, index, value.doubleValue());
        break;
    case SQLValue::Kind::text: {
        const auto& text = value.textValue();
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case SQLValue::Kind::null:
        sqlite3_bind_null(stmt_, index);
        break;
    }
}

void SQLiteStatement::bindAll(const std::vector<SQLValue>& values) {
    int index = 1;
    for (const auto& value : values) {
        bind(index++, value);
    }
}

void SQLiteStatement::bindBorrowed(int index, const SQLValue& value) {
    if (value.kind() == SQLValue::Kind::text) {
        bindText(index, value.textValue());
    } else {
        bind(index, value);
    }
}

void SQLiteStatement::bindAllBorrowed(const std::vector<SQLValue>& values) {
    int index = 1;
    for (const auto& value : values) {
        bindBorrowed(index++, value);
    }
}

void SQLiteStatement::bindInt64(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}

void SQLiteStatement::bindText(int index, std::string_view text) {
    // SQLITE_STATIC: SQLite reads the caller's bytes when the statement is stepped. A null
    // pointer would bind NULL, so an empty view binds the empty text explicitly.
    const char* bytes = text.data() != nullptr ? text.data() : "";
    sqlite3_bind_text64(stmt_, index, bytes, text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void SQLiteStatement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
}

bool SQLiteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail();
}

void SQLiteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SQLiteStatement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

std::string SQLiteStatement::columnName(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? std::string(name) : std::string();
}

SQLValue SQLiteStatement::column(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return SQLValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return SQLValue(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT: {
        // Read by byte count, not up to a NUL, so a text stored with a NUL reads back whole.
        const auto* text = sqlite3_column_text(stmt_, column);
        const auto length = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
        return SQLValue(text ? repairUtf8(text, length) : std::string());
    }
    case SQLITE_BLOB: {
        const void* blob = sqlite3_column_blob(stmt_, column);
        if (!blob) {
            return SQLValue(); // a zero-length blob reads as NULL
        }
        const auto length = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
        return SQLValue(repairUtf8(static_cast<const unsigned char*>(blob), length));
    }
    default:
        return SQLValue();
    }
}

std::string_view SQLiteStatement::storedText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const auto length = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return text ? std::string_view(text, length) : std::string_view();
}

SQLRow SQLiteStatement::row() const {
    SQLRow row;
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        row.insert_or_assign(columnName(i), column(i));
    }
    return row;
}

} // namespace harbinet
