// The self-test as the program runs it: its text without a database, and a run whose services
// cannot be reached ending with status 1, its summary line and a report of every check.
#include "ProgramRun.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace harbinet {
namespace {

TEST(SelfTestProgram, WithoutADatabaseItSaysSoAndAFailedCheckFailsTheRun) {
    test::ProgramFolder r;
    const test::ProgramRun refused = r.run({QStringLiteral("--self-test"), QStringLiteral("out")}, false);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "--self-test needs HBT_DB_PATH\n");
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "out"));

    // Every probed address is a closed port on this machine: the probes fail at once and
    // nothing outside is reached.
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    std::vector<std::pair<QString, QString>> offline;
    for (const char* key :
         {"HBT_ENDPOINT_GOOGLE_AUTHORIZATION", "HBT_ENDPOINT_MICROSOFT_LOGIN", "HBT_ENDPOINT_KESTRUNE",
          "HBT_ENDPOINT_UPDATE_CHECKIN", "HBT_ENDPOINT_UPDATE_DOWNLOAD"}) {
        offline.emplace_back(QString::fromLatin1(key),
                             closed + QStringLiteral("/") + QString::fromLatin1(key));
    }
    const test::ProgramRun run =
        r.run({QStringLiteral("--self-test"), QStringLiteral("out/report")}, true, offline);
    EXPECT_EQ(run.status, 1) << run.err;
    std::ifstream file(r.dir.path() / "out" / "report" / "report.json");
    const auto report = nlohmann::json::parse(file);
    ASSERT_EQ(report.size(), 24u);
    int passed = 0;
    int skipped = 0;
    for (const auto& check : report) {
        passed += check["ok"].get<bool>() ? 1 : 0;
        skipped += check["skipped"].get<bool>() ? 1 : 0;
    }
    EXPECT_LT(passed, 24);
    EXPECT_EQ(skipped, 1); // the Outlook script, which a Linux installation does not carry
    EXPECT_TRUE(run.out.ends_with(std::to_string(passed) + " of " + std::to_string(24 - skipped) +
                                  " checks passed, 1 skipped\n"))
        << run.out;
    EXPECT_NE(run.out.find("FAIL  [Services] Update check-in server answers \u2014 no answer from 127.0.0.1"),
              std::string::npos);
    EXPECT_NE(run.out.find("PASS  [Calendar] Repeating event expands (COUNT=4) \u2014 4 instances"),
              std::string::npos);
}

} // namespace
} // namespace harbinet
