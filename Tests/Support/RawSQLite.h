// A second, plain SQLite connection for tests: builds files by hand and inspects what the
// store really wrote, bypassing the store's own readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace harbinet::test {

class RawSQLite {
public:
    explicit RawSQLite(const std::string& path);
    ~RawSQLite();
    RawSQLite(const RawSQLite&) = delete;
    RawSQLite& operator=(const RawSQLite&) = delete;

    // Runs SQL text (several statements allowed); throws std::runtime_error on failure.
    void exec(const std::string& sql);
    // Every row, each column as text (NULL as none), in result order.
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql);
    // The first column of the first row as text; throws when there is no row.
    std::optional<std::string> text(const std::string& sql);
    std::int64_t integer(const std::string& sql);
    // The exact bytes of the first column of the first row (NULs included).
    std::string bytes(const std::string& sql);

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

} // namespace harbinet::test
