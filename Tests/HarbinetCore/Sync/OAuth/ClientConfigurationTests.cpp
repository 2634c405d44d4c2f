// Guards the reading of the OAuth client configuration: the file's "KEY = value" lines,
// placeholders that read as empty, environment variables that override the file, the Zoho
// scope list, a missing file that simply gives no values, and the file the installation ships.
#include "SourceDir.h"
#include "Support/TempDir.h"
#include "Sync/OAuth/ClientConfiguration.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using Keys = ClientConfiguration;

// Stands in for the process environment, so the tests do not depend on the machine. The returned
// function owns the map. An unset variable gives std::nullopt and a variable set to nothing gives
// an empty string; the override rule depends on that difference.
ClientConfiguration::Environment environment(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// One text covers the parsing rules together: blanks, tabs and a carriage return around key and
// value are trimmed, the last of two equal keys wins, and lines without an equals sign or without
// a key are skipped.
TEST(ClientConfiguration, ReadsKeyValueLines) {
    const auto configuration =
        ClientConfiguration::parse("# OAuth clients of this build\n"
                                   "HBTGoogleClientID = 123-abc.apps.example \n"
                                   "\tHBTGoogleClientSecret=s3cr=t\r\n"
                                   "\n"
                                   "HBTMicrosoftClientID = first\n"
                                   "HBTMicrosoftClientID = second\n"
                                   "this line has no equals sign\n"
                                   " = a value without a key\n"
                                   "HBT_HUBSPOT_REDIRECT = https://web.test/hub?x=1#y\n"
                                   "HBT_SALESFORCE_CLIENT_ID =\n"
                                   "HBT_ZOHO_CLIENT_ID = last line without a line feed");
    EXPECT_EQ(configuration.value(Keys::googleClientId), "123-abc.apps.example");
    // Only the first equals sign separates key from value, so later ones belong to the value.
    EXPECT_EQ(configuration.value(Keys::googleClientSecret), "s3cr=t");
    EXPECT_EQ(configuration.value(Keys::microsoftClientId), "second");
    // "#" starts a comment at the beginning of a line, not inside a value, so the fragment of an
    // address survives.
    EXPECT_EQ(configuration.value(Keys::hubspotRedirect), "https://web.test/hub?x=1#y");
    EXPECT_EQ(configuration.value(Keys::salesforceClientId), "");
    EXPECT_EQ(configuration.value(Keys::zohoClientId), "last line without a line feed");
    // A key that is absent reads the same as one with an empty value: both give an empty string
    // and neither is an error.
    EXPECT_EQ(configuration.value(Keys::hubspotClientId), "");
}

// A value counts as a placeholder if it begins with "$(", closed or not, or contains PLACEHOLDER
// in capitals. "id-$(x)" is kept because the marker is not at the start, and "placeholder" because
// case matters.
TEST(ClientConfiguration, PlaceholdersReadAsEmpty) {
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"$(GOOGLE_CLIENT_ID)", ""},    {"$(", ""},
        {"YOUR_PLACEHOLDER_HERE", ""},  {"PLACEHOLDER", ""},
        {"placeholder", "placeholder"}, {"id-$(x)", "id-$(x)"},
        {"real-id", "real-id"},
    };
    for (const auto& c : cases) {
        const auto configuration =
            ClientConfiguration::parse(std::string("HBTGoogleClientID = ") + c.written);
        EXPECT_EQ(configuration.value(Keys::googleClientId), c.read) << c.written;
        // The same rule holds for a value from the environment.
        const auto overridden =
            ClientConfiguration::parse("", environment({{std::string(Keys::googleClientId), c.written}}));
        EXPECT_EQ(overridden.value(Keys::googleClientId), c.read) << c.written;
    }
}

TEST(ClientConfiguration, EnvironmentOverridesTheFileKeyByKey) {
    const auto configuration = ClientConfiguration::parse(
        "HBTGoogleClientID = from-file\nHBTGoogleClientSecret = file-secret\nHBT_ZOHO_CLIENT_ID = "
        "zoho-file\n",
        environment({{"HBTGoogleClientID", "from-env"}, {"HBT_ZOHO_CLIENT_ID", ""}, {"UNRELATED", "x"}}));
    EXPECT_EQ(configuration.value(Keys::googleClientId), "from-env");
    // No variable names the secret, so the file's value stands; overriding one key leaves the
    // others alone.
    EXPECT_EQ(configuration.value(Keys::googleClientSecret), "file-secret");
    EXPECT_EQ(configuration.value(Keys::zohoClientId), ""); // set but empty still overrides
    // The variable is set, but its name is not one of the configuration's keys, so it is not taken
    // up.
    EXPECT_EQ(configuration.value("UNRELATED"), "");
}

// Empty pieces are dropped, so "a,,b," gives a and b, while duplicates and inner blanks stay: "a,
// b" gives "a" and " b". A placeholder is emptied first and therefore gives no scopes at all.
TEST(ClientConfiguration, ZohoScopesSplitAtCommasUntrimmed) {
    struct Case {
        const char* value;
        std::vector<std::string> scopes;
    };
    const Case cases[] = {
        {"ZohoCRM.modules.ALL,ZohoCRM.settings.READ", {"ZohoCRM.modules.ALL", "ZohoCRM.settings.READ"}},
        {"a, b", {"a", " b"}},
        {"a,,b,", {"a", "b"}},
        {"a,a", {"a", "a"}},
        {"", {}},
        {"$(ZOHO_SCOPES)", {}},
    };
    for (const auto& c : cases) {
        const auto configuration =
            ClientConfiguration::parse("", environment({{"HBT_ZOHO_SCOPES", c.value}}));
        EXPECT_EQ(configuration.zohoScopeList(), c.scopes) << c.value;
    }
}

TEST(ClientConfiguration, LoadsTheFileBesideTheProgramOrNothing) {
    test::TempDir dir;
    const auto file = dir.path() / std::string(ClientConfiguration::fileName);
    const auto noEnvironment = environment({});
    // The file does not exist yet. Loading must not throw but equal a default configuration.
    EXPECT_EQ(ClientConfiguration::load(file, noEnvironment), ClientConfiguration());
    EXPECT_EQ(ClientConfiguration::load(file, noEnvironment).value(Keys::googleClientId), "");

    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // load() reads it.
    std::ofstream(file) << "HBTGoogleClientID = g-id\nHBT_ZOHO_SCOPES = ZohoCRM.modules.ALL\n";
    // The Microsoft id is only in the environment and the other values only in the file, so the
    // result has to combine both.
    const auto loaded = ClientConfiguration::load(file, environment({{"HBTMicrosoftClientID", "m-id"}}));
    EXPECT_EQ(loaded.value(Keys::googleClientId), "g-id");
    EXPECT_EQ(loaded.value(Keys::microsoftClientId), "m-id");
    EXPECT_EQ(loaded.zohoScopeList(), std::vector<std::string>{"ZohoCRM.modules.ALL"});
}

// The file the installation ships lists every key a sign-in reads, so filling in a client id
// is all a packager has to do; a missing Zoho scope line sent an empty `scope=`.
TEST(ClientConfiguration, TheShippedFileListsEveryKeyAndTheZohoScopes) {
    const auto file = std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Desktop" /
                      std::string(ClientConfiguration::fileName);
    std::ifstream in(file);
    // Needed because load() treats a missing file as empty, which would hide a wrong path behind
    // less clear failures.
    ASSERT_TRUE(in.is_open()) << file;
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);) {
        // Stricter than the parser: a key counts only when written with exactly one space before
        // the equals sign, as in "KEY = value". Lines starting with "#" do not count, so a key
        // that is commented out is reported as missing.
        if (const auto equals = line.find(" ="); !line.starts_with("#") && equals != std::string::npos) {
            listed.insert(line.substr(0, equals));
        }
    }
    // A key added to ClientConfiguration::keys fails here until the shipped file has a line for
    // it.
    for (const auto key : ClientConfiguration::keys) {
        EXPECT_TRUE(listed.contains(std::string(key))) << key;
    }
    // The empty environment keeps a HBT_ZOHO_SCOPES variable on the build machine from replacing
    // the file's scopes.
    EXPECT_EQ(ClientConfiguration::load(file, environment({})).zohoScopeList(),
              (std::vector<std::string>{"ZohoCRM.modules.events.ALL", "ZohoCRM.modules.calls.ALL"}));
}

} // namespace
} // namespace harbinet
