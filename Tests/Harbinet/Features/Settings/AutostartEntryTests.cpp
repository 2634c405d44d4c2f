// Guards the login entry: the Exec line's quoting of the program path (desktop-entry escaping),
// writing, reading back and removing the entry, and a hidden entry counting as off.
#include "Features/Settings/AutostartEntry.h"
#include "Support/Files.h"
#include "Support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

TEST(AutostartEntry, ExecLineQuotesTheProgramPath) {
    struct Case {
        const char* path;
        std::optional<std::string> exec;
    };
    const Case cases[] = {
        {"/usr/bin/harbinet", R"("/usr/bin/harbinet")"},
        {"/home/ann/My Apps/harbinet", R"("/home/ann/My Apps/harbinet")"},
        // '"', '`', '$' and '\' get a backslash, which the string value doubles once more.
        {R"(/opt/a"b/harbinet)", R"("/opt/a\\"b/harbinet")"},
        {"/opt/$HOME/`x`/harbinet", R"("/opt/\\$HOME/\\`x\\`/harbinet")"},
        {R"(/opt/back\slash/harbinet)", R"("/opt/back\\\\slash/harbinet")"},
        {"/opt/100%/harbinet", R"("/opt/100%%/harbinet")"},
        {"/opt/line\nbreak/harbinet", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(autostartEntry::execValue(c.path), c.exec) << c.path;
    }
}

TEST(AutostartEntry, WrittenReadBackAndRemoved) {
    TempDir dir;
    const auto entry = dir.path() / "config" / "autostart" / "harbinet.desktop";
    EXPECT_FALSE(autostartEntry::isEnabled(entry));
    EXPECT_EQ(autostartEntry::disable(entry), std::nullopt); // nothing to remove is no failure

    ASSERT_EQ(autostartEntry::enable(entry, "/opt/My Apps/harbinet"), std::nullopt);
    EXPECT_TRUE(autostartEntry::isEnabled(entry));
    const std::string text = readFile(entry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/My Apps/harbinet\"\n"), std::string::npos);

    ASSERT_EQ(autostartEntry::disable(entry), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(autostartEntry::isEnabled(entry));

    EXPECT_NE(autostartEntry::enable(entry, "/opt/line\nbreak"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(AutostartEntry, AHiddenEntryCountsAsOff) {
    TempDir dir;
    const auto entry = dir.path() / "harbinet.desktop";
    struct Case {
        const char* text;
        bool enabled;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=harbinet\n", true},
        {"[Desktop Entry]\nExec=harbinet\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        // Only the main group says whether the entry is hidden.
        {"[Desktop Entry]\nExec=harbinet\n[Desktop Action x]\nHidden=true\n", true},
    };
    for (const auto& c : cases) {
        std::ofstream(entry) << c.text;
        EXPECT_EQ(autostartEntry::isEnabled(entry), c.enabled) << c.text;
    }
}

} // namespace
} // namespace harbinet::test
