// The SQLite layer: value accessors, column reading, binding and the exact error texts.
#include "Store/SQLValue.h"
#include "Store/SQLiteDB.h"
#include "Store/SQLiteError.h"
#include "Support/RawSQLite.h"
#include "Support/TempDir.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace harbinet {
namespace {

using namespace std::string_literals;

TEST(SQLValueTest, Int64Accessor) {
    struct Case {
        SQLValue value;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {SQLValue(std::int64_t{-5}), -5},
        {SQLValue(2.9), 2},
        {SQLValue(-2.7), -2},
        {SQLValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {SQLValue(1e30), std::nullopt},
        {SQLValue("42"), 42},
        {SQLValue("+7"), 7},
        {SQLValue("-0"), 0},
        {SQLValue("4.2"), std::nullopt},
        {SQLValue(" 42"), std::nullopt},
        {SQLValue("42 "), std::nullopt},
        {SQLValue(""), std::nullopt},
        {SQLValue("-"), std::nullopt},
        {SQLValue("+"), std::nullopt},
        {SQLValue("0x10"), std::nullopt},
        {SQLValue("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
        {SQLValue("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
        {SQLValue("9223372036854775808"), std::nullopt},
        {SQLValue("-9223372036854775809"), std::nullopt},
        {SQLValue(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.int64(), c.expected) << c.value.string().value_or("NULL");
    }
}

TEST(SQLValueTest, StringAccessor) {
    struct Case {
        SQLValue value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {SQLValue(std::int64_t{-12}), "-12"},
        {SQLValue(2.0), "2.0"},
        {SQLValue(-3.0), "-3.0"},
        {SQLValue(0.1), "0.1"},
        {SQLValue(1.5), "1.5"},
        {SQLValue(100000.0), "100000.0"}, // a whole number keeps its fractional zero, not 1e+05
        {SQLValue(0.0001), "0.0001"},
        {SQLValue("abc"), "abc"},
        {SQLValue(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.string(), c.expected);
    }
}

TEST(SQLValueTest, EqualityNeedsTheSameKind) {
    EXPECT_EQ(SQLValue(1), SQLValue(std::int64_t{1}));
    EXPECT_NE(SQLValue(1), SQLValue(1.0));
    EXPECT_NE(SQLValue("1"), SQLValue(1));
    EXPECT_EQ(SQLValue(), SQLValue());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(SQLValue(nan), SQLValue(nan));
}

class SQLiteDBTest : public ::testing::Test {
protected:
    test::TempDir dir;
    SQLiteDB db{dir.file("t.db")};
};

// A held write waits for the check: reads never call it; while it throws, no statement that
// writes is compiled or run, whichever way it comes (run, prepare, constant SQL); once it
// passes, it is never called again.
TEST_F(SQLiteDBTest, WritesWaitForTheHeldCheck) {
    db.exec("CREATE TABLE t (x INTEGER)");
    int calls = 0;
    bool pass = false;
    db.holdWritesUntil([&] {
        ++calls;
        if (!pass) {
            throw SQLiteError("not yet", SQLiteError::Kind::damaged);
        }
    });

    EXPECT_TRUE(db.query("SELECT x FROM t").empty());
    db.exec("BEGIN; SELECT 1; COMMIT");
    EXPECT_EQ(calls, 0);

    const std::vector<std::function<void()>> writes = {
        [&] { db.run("INSERT INTO t VALUES (?)", {1}); },
        [&] { db.prepare("DELETE FROM t"); },
        [&] { db.exec("SELECT 1; UPDATE t SET x = 2"); },
        [&] { db.exec("CREATE TABLE u (y); INSERT INTO u VALUES (1)"); },
        [&] { db.exec("CREATE TEMP TABLE scratch (z)"); },
    };
    for (std::size_t i = 0; i < writes.size(); ++i) {
        try {
            writes[i]();
            ADD_FAILURE() << "write " << i << " ran before the check passed";
        } catch (const SQLiteError& error) {
            EXPECT_EQ(error.kind(), SQLiteError::Kind::damaged) << i;
        }
    }
    EXPECT_EQ(calls, static_cast<int>(writes.size()));
    EXPECT_EQ(db.query("SELECT name FROM sqlite_master WHERE name = 'u'").size(), 0u);

    pass = true;
    db.run("INSERT INTO t VALUES (?)", {1});
    db.run("INSERT INTO t VALUES (?)", {2});
    EXPECT_EQ(calls, static_cast<int>(writes.size()) + 1);
    EXPECT_EQ(db.query("SELECT x FROM t").size(), 2u);
}

TEST_F(SQLiteDBTest, ColumnsReadByType) {
    db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)");
    db.run("INSERT INTO t VALUES (?, ?, ?, ?, ?)", {7, 2.5, "x", "ignored", SQLValue()});
    // A non-empty blob reads as text (invalid bytes replaced), an empty one as NULL.
    db.exec("UPDATE t SET b = x'41FF42'");
    auto rows = db.query("SELECT i, r, s, b, n, x'' AS empty FROM t");
    ASSERT_EQ(rows.size(), 1u);
    auto& row = rows.front();
    EXPECT_EQ(row.at("i"), SQLValue(7));
    EXPECT_EQ(row.at("r"), SQLValue(2.5));
    EXPECT_EQ(row.at("s"), SQLValue("x"));
    EXPECT_EQ(row.at("b"), SQLValue("A\xEF\xBF\xBD"
                                    "B"));
    EXPECT_EQ(row.at("n"), SQLValue());
    EXPECT_TRUE(row.at("empty").isNull());
    EXPECT_EQ(row.size(), 6u) << "every result column is present, NULLs too";
}

TEST_F(SQLiteDBTest, InvalidUtf8InTextIsReplaced) {
    struct Case {
        std::string stored;
        std::string read;
    };
    const Case cases[] = {
        {"ok \xC3\xA9", "ok \xC3\xA9"},                           // é stays
        {"a\xC3", "a\xEF\xBF\xBD"},                               // truncated sequence
        {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong form: each byte replaced
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xF0\x9F\x8E\x89", "\xF0\x9F\x8E\x89"},                 // emoji stays
        {"\xF0\x9F\x8E", "\xEF\xBF\xBD"},                         // one replacement for the maximal subpart
    };
    db.exec("CREATE TABLE t (s TEXT)");
    for (const auto& c : cases) {
        db.exec("DELETE FROM t");
        db.run("INSERT INTO t VALUES (?)", {c.stored});
        EXPECT_EQ(db.query("SELECT s FROM t").front().at("s"), SQLValue(c.read));
    }
}

TEST_F(SQLiteDBTest, TextWithANulIsStoredWhole) {
    db.exec("CREATE TABLE t (s TEXT)");
    const std::string subject = "before\0after"s;
    db.run("INSERT INTO t VALUES (?)", {subject});
    EXPECT_EQ(db.query("SELECT s, length(CAST(s AS BLOB)) AS n FROM t").front().at("n"), SQLValue(12));
    EXPECT_EQ(db.query("SELECT s FROM t").front().at("s"), SQLValue(subject));
}

TEST_F(SQLiteDBTest, LaterColumnOfTheSameNameWins) {
    const auto rows = db.query("SELECT 1 AS a, 2 AS a");
    EXPECT_EQ(rows.front().at("a"), SQLValue(2));
}

TEST_F(SQLiteDBTest, QueryWithoutRowsAndRunOfASelect) {
    db.exec("CREATE TABLE t (i INTEGER)");
    EXPECT_TRUE(db.query("SELECT i FROM t").empty());
    db.run("INSERT INTO t VALUES (1)");
    db.run("INSERT INTO t VALUES (2)");
    EXPECT_NO_THROW(db.run("SELECT i FROM t")) << "a run stops at the first row";
}

TEST_F(SQLiteDBTest, PreparedStatementRunsManyTimes) {
    db.exec("CREATE TABLE t (i INTEGER, s TEXT)");
    auto insert = db.prepare("INSERT INTO t VALUES (?, ?)");
    for (int i = 0; i < 3; ++i) {
        insert.bindAll({i, "row " + std::to_string(i)});
        EXPECT_FALSE(insert.step());
        insert.reset();
    }
    insert.bind(1, 9);
    EXPECT_FALSE(insert.step());
    const auto rows = db.query("SELECT i, s FROM t ORDER BY i");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].at("s"), SQLValue("row 2"));
    EXPECT_TRUE(rows[3].at("s").isNull()) << "reset clears the previous bindings";
}

// Statements are kept and reused by their text: a reuse must start clean (no old bindings, no
// open read), a text used again further down the stack must not disturb the outer use, and
// more texts than the cache holds must all keep working.
TEST_F(SQLiteDBTest, KeptStatementsAreResetAndSafeToNest) {
    db.exec("CREATE TABLE t (i INTEGER, s TEXT)");
    for (int i = 1; i <= 3; ++i) {
        db.run("INSERT INTO t VALUES (?, ?)", {i, "row " + std::to_string(i)});
    }
    db.run("INSERT INTO t VALUES (?, ?)", {4});
    EXPECT_TRUE(db.query("SELECT s FROM t WHERE i = 4").front().at("s").isNull()) << "no binding left over";

    // Nested: the inner use of the same text gets a statement of its own.
    constexpr std::string_view ordered = "SELECT i FROM t ORDER BY i";
    std::vector<std::int64_t> outer;
    std::size_t innerRows = 0;
    db.withStatement(ordered, [&](SQLiteStatement& statement) {
        while (statement.step()) {
            outer.push_back(*statement.column(0).int64());
            innerRows += db.query(ordered).size();
        }
    });
    EXPECT_EQ(outer, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(innerRows, 16u);

    // A kept statement holds no read open: another connection's commit is seen at once, and
    // it can checkpoint the whole log away.
    test::RawSQLite other(dir.file("t.db"));
    EXPECT_EQ(db.query("SELECT COUNT(*) AS n FROM t").front().at("n"), SQLValue(4));
    other.exec("INSERT INTO t VALUES (5, 'other')");
    EXPECT_EQ(db.query("SELECT COUNT(*) AS n FROM t").front().at("n"), SQLValue(5));
    EXPECT_EQ(other.integer("PRAGMA wal_checkpoint(TRUNCATE)"), 0) << "not busy";

    // More distinct texts than are kept: each still answers, the first ones again too.
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 300; ++n) {
            const auto rows = db.query("SELECT " + std::to_string(n) + " AS n");
            ASSERT_EQ(rows.front().at("n"), SQLValue(n));
        }
    }
}

TEST_F(SQLiteDBTest, ErrorTexts) {
    db.exec("CREATE TABLE t (i INTEGER PRIMARY KEY)");
    db.run("INSERT INTO t VALUES (?)", {1});
    struct Case {
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {[&] { db.run("INSERT INTO t VALUES (?)", {1}); },
         "UNIQUE constraint failed: t.i in INSERT INTO t VALUES (?)"},
        {[&] { db.query("SELECT nope FROM t"); }, "no such column: nope in SELECT nope FROM t"},
        {[&] { db.run("SELEC 1"); }, "near \"SELEC\": syntax error in SELEC 1"},
        {[&] { db.run("  "); }, "not an error in   "},
        {[&] { db.exec("CREATE TABLE t (i INTEGER)"); }, "table t already exists"},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "expected: " << c.message;
        } catch (const SQLiteError& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_STREQ(e.what(), c.message.c_str());
        }
    }
    // After the failures the connection still works: nothing was left open.
    EXPECT_NO_THROW(db.exec("DROP TABLE t"));
}

// A long statement ends soon after the interrupt check answers true, with "interrupted"; the
// check is not asked once removed, and the connection then runs statements as before.
TEST_F(SQLiteDBTest, AnInterruptCheckEndsALongStatement) {
    // Some hundred million steps: a minute or more when nothing stops it.
    const std::string longCount = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < "
                                  "100000000) SELECT COUNT(*) AS n FROM c";
    int asked = 0;
    db.setInterruptCheck([&] { return ++asked >= 3; });
    try {
        db.query(longCount);
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.message(), "interrupted in " + longCount);
    }
    EXPECT_EQ(asked, 3);

    db.setInterruptCheck({});
    const auto rows =
        db.query("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 100000) "
                 "SELECT COUNT(*) AS n FROM c");
    EXPECT_EQ(rows.at(0).at("n"), SQLValue(100000));
    EXPECT_EQ(asked, 3);
}

TEST(SQLiteDBOpenTest, OpenFailureNamesThePath) {
    test::TempDir dir;
    const auto path = dir.file("missing/folder/t.db");
    try {
        SQLiteDB db(path);
        FAIL() << "opened a file in a folder that does not exist";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.message(), "Can't open " + path + ": unable to open database file");
    }
}

TEST(SQLiteDBOpenTest, OpensInWriteAheadLogMode) {
    test::TempDir dir;
    SQLiteDB db(dir.file("t.db"));
    EXPECT_EQ(db.query("PRAGMA journal_mode").front().at("journal_mode"), SQLValue("wal"));
    EXPECT_EQ(db.query("PRAGMA foreign_keys").front().at("foreign_keys"), SQLValue(1));
}

} // namespace
} // namespace harbinet
