// The self-test's lines, report.json, summary and exit status.
#include "Program/Modes/SelfTestReport.h"
#include "Support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace harbinet {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SelfTestReport, OneLinePerCheckWithTheDetailOnlyWhenThereIsOne) {
    struct Case {
        SelfTestCheck check;
        std::string line;
    };
    const std::vector<Case> cases{
        {{"Bundle", "Version", true, ""}, "PASS  [Bundle] Version"},
        {{"Calendar", "Search", false, "3 instances"}, "FAIL  [Calendar] Search \u2014 3 instances"},
        {{"Screens", "Screens draw", true, " "}, "PASS  [Screens] Screens draw \u2014  "},
        {{"Bundle", "Outlook script", false, "not available on this system", true},
         "SKIP  [Bundle] Outlook script \u2014 not available on this system"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelfTestReport::line(c.check), c.line);
    }
}

TEST(SelfTestReport, WritesEveryCheckInOrderWithSlashesEscapedAndEndsWithTheSummary) {
    test::TempDir dir;
    std::ofstream(dir.path() / "report.json") << "old";
    std::ostringstream out;
    SelfTestReport report(out);
    report.check("Services", "Update check-in server answers", true, "HTTP 200: <a href=\"/x\">ü</a>");
    report.check("Services", "Update check-in server answers", false, "");
    EXPECT_EQ(report.finish(dir.path()), 1); // one failure is enough

    EXPECT_EQ(out.str(),
              "PASS  [Services] Update check-in server answers \u2014 HTTP 200: <a href=\"/x\">ü</a>\n"
              "FAIL  [Services] Update check-in server answers\n"
              "1 of 2 checks passed\n");
    const std::string text = readFile(dir.path() / "report.json");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find(R"(<a href=\"\/x\">ü<\/a>)"), std::string::npos) << text;
    const auto parsed = nlohmann::json::parse(text);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0], (nlohmann::json{{"area", "Services"},
                                         {"name", "Update check-in server answers"},
                                         {"ok", true},
                                         {"detail", "HTTP 200: <a href=\"/x\">ü</a>"},
                                         {"skipped", false}}));
    EXPECT_EQ(parsed[1]["ok"], false);
    EXPECT_EQ(parsed[1]["detail"], "");
}

TEST(SelfTestReport, ACheckThatCouldNotRunIsCountedApartAndFailsNothing) {
    test::TempDir dir;
    std::ostringstream out;
    SelfTestReport report(out);
    report.check("Bundle", "Version", true);
    report.skip("Bundle", "Outlook script", "not available on this system");
    EXPECT_EQ(report.finish(dir.path()), 0);
    EXPECT_EQ(out.str(), "PASS  [Bundle] Version\n"
                         "SKIP  [Bundle] Outlook script \u2014 not available on this system\n"
                         "1 of 1 checks passed, 1 skipped\n");
    const auto parsed = nlohmann::json::parse(readFile(dir.path() / "report.json"));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["skipped"], false);
    EXPECT_EQ(parsed[1]["skipped"], true);
    EXPECT_EQ(parsed[1]["ok"], false); // not passed

    const std::vector<SelfTestCheck> mixed{{"A", "a", false, ""}, {"A", "b", false, "why", true}};
    EXPECT_EQ(SelfTestReport::summary(mixed), "0 of 1 checks passed, 1 skipped");
}

TEST(SelfTestReport, NoChecksPassAndAFolderThatCannotBeWrittenStillGivesTheSummary) {
    test::TempDir dir;
    std::ostringstream out;
    EXPECT_EQ(SelfTestReport(out).finish(dir.path()), 0);
    EXPECT_EQ(out.str(), "0 of 0 checks passed\n");
    EXPECT_EQ(readFile(dir.path() / "report.json"), "[]");

    std::ostringstream again;
    SelfTestReport report(again);
    report.check("Bundle", "Version", true);
    EXPECT_EQ(report.finish(dir.path() / "missing" / "folder"), 0);
    EXPECT_EQ(again.str(), "PASS  [Bundle] Version\n1 of 1 checks passed\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

} // namespace
} // namespace harbinet
