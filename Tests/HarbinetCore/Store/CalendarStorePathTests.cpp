// Where the database lives: the XDG data folder (created private), HOME as fallback, and the
// HBT_DB_PATH override.
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace harbinet {
namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied into old_ before the change, because setenv or unsetenv may
    // invalidate the pointer getenv returned. A null value unsets the variable, while "" sets it
    // to empty. setenv copies its text, so callers may pass the c_str() of a temporary.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty old_ means the variable was absent, so it is removed again; one that was set to ""
    // comes back as "".
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept and the destructor reads it, so the name must outlive the object,
    // as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CalendarStorePathTest, DefaultPathFollowsXdgDataHome) {
    test::TempDir dir;
    const ScopedEnv home("HOME", dir.file("home").c_str());
    struct Case {
        const char* xdg;
        std::string expected;
    };
    // Unset, empty and relative values all lead to the folder under HOME. "/ABSOLUTE" is a marker:
    // the loop swaps in the temporary xdg folder, whose path is known only at run time.
    const Case cases[] = {
        {nullptr, dir.file("home/.local/share/Harbinet/harbinet.db")},
        {"", dir.file("home/.local/share/Harbinet/harbinet.db")},
        {"relative/data", dir.file("home/.local/share/Harbinet/harbinet.db")},
        {"/ABSOLUTE", ""},
    };
    const auto xdgFolder = dir.file("xdg");
    for (const auto& c : cases) {
        const bool absolute = c.xdg && std::string(c.xdg) == "/ABSOLUTE";
        const ScopedEnv xdg("XDG_DATA_HOME", absolute ? xdgFolder.c_str() : c.xdg);
        const auto expected = absolute ? dir.file("xdg/Harbinet/harbinet.db") : c.expected;
        EXPECT_EQ(CalendarStore::defaultPath(), expected) << (c.xdg ? c.xdg : "unset");
        struct stat info {};
        // No store is opened in this test, so the folder has to come from defaultPath() itself.
        ASSERT_EQ(::stat(std::filesystem::path(expected).parent_path().c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permissions, which must be owner-only.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST(CalendarStorePathTest, EnvironmentOverrideWins) {
    test::TempDir dir;
    const ScopedEnv home("HOME", dir.file("home").c_str());
    const ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    {
        // Clearing the variable keeps a value from the developer's own environment out of the
        // first check.
        const ScopedEnv override("HBT_DB_PATH", nullptr);
        EXPECT_EQ(CalendarStore::configuredPath(), dir.file("home/.local/share/Harbinet/harbinet.db"));
    }
    const ScopedEnv override("HBT_DB_PATH", dir.file("elsewhere/h.db").c_str());
    EXPECT_EQ(CalendarStore::configuredPath(), dir.file("elsewhere/h.db"));
    CalendarStore store(CalendarStore::configuredPath());
    EXPECT_EQ(store.url(), dir.file("elsewhere/h.db"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("elsewhere/h.db")));
}

} // namespace
} // namespace harbinet
