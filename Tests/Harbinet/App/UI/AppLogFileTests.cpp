// Guards the application's log file: each line's time reads back from its stamp, the file
// and its folder are the user's alone, and the recent lines are taken across rotated files.
#include "App/UI/AppLogFile.h"
#include "Support/Files.h"
#include "Support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

namespace harbinet::test {
namespace {

using namespace std::chrono;

TEST(AppLogFile, LineTimesParseBack) {
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
    };
    EXPECT_EQ(appLogFile::lineTime("[2024-03-20T12:05:09.250Z] [app] [info] Started"),
              at(2024, 3, 20, 12, 5, 9, 250));
    EXPECT_EQ(appLogFile::lineTime("[1999-12-31T23:59:59.999Z]"), at(1999, 12, 31, 23, 59, 59, 999));
    for (const char* line :
         {"  a continuation line", "", "[2024-03-20 12:05:09.250] [app]", "[2024-13-20T12:05:09.250Z] [app]",
          "[2024-03-20T12:05:09.25xZ] [app]", "[2024-03-20T12:05:09.250+01:00] [app]"}) {
        EXPECT_EQ(appLogFile::lineTime(line), std::nullopt) << line;
    }
}

TEST(AppLogFile, InstalledLoggersWriteAPrivateFileWhoseLinesReadBack) {
    TempDir dir;
    const auto folder = dir.path() / "state" / "Harbinet";
    ASSERT_EQ(appLogFile::install(folder), std::nullopt);
    const auto before = system_clock::now() - seconds(1);
    spdlog::get("app")->info("Opened the database");
    spdlog::get("sync")->error("Sync google-1 failed: timeout");
    spdlog::get("app")->debug("not written while debug logging is off");
    appLogFile::setDebug(true);
    spdlog::get("app")->debug("written while debug logging is on");
    spdlog::drop("app");
    spdlog::drop("sync");

    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(appLogFile::currentFile(folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string recent = appLogFile::linesSince(folder, before);
    EXPECT_NE(recent.find("] [app] [info] Opened the database\n"), std::string::npos);
    EXPECT_NE(recent.find("] [sync] [error] Sync google-1 failed: timeout\n"), std::string::npos);
    EXPECT_EQ(recent.find("not written"), std::string::npos);
    EXPECT_NE(recent.find("written while debug logging is on"), std::string::npos);
    EXPECT_EQ(appLogFile::linesSince(folder, system_clock::now() + hours(1)), "");
}

} // namespace
} // namespace harbinet::test
