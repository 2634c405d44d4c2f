// UpdateCheck: the check-in answer and its stored form, the texts shown, and a download that
// streams to disk and replaces the installer whole or leaves the folder as it was.
#include "Support/FakeHttpTransport.h"
#include "Support/Files.h"
#include "Support/MemorySettingsStore.h"
#include "Support/MockHttpServer.h"
#include "Support/TempDir.h"
#include "Sync/Transport/TransportError.h"
#include "Updates/UpdateCheck.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace harbinet {
namespace {

using test::folderNames;
using test::readFile;

using test::MockHttpServer;
using test::ScriptedReply;

// Drives UpdateCheck through the store, transport and two addresses its constructor takes, so that
// a check-in or a download runs against a local mock server, a scripted fake or a lambda. A
// check-in sends the running build, and what it learns goes into the settings store under
// "UpdateCheckState", which state() and message() read back. The download tests give download() a
// temporary folder and then look at the names and bytes left in it. Replies must be registered
// before the call that fetches them.
constexpr const char* checkinPath = "/inhouse/productCheckin.php";
constexpr const char* downloadPath = "/downloads/HBTMPSetup.dmg";

// 2024-01-01 00:00:00 UTC: 1704067200 s since 1970, 725760000 s since 2001.
const Instant newYear2024 = instantFromMillis(1'704'067'200'000);

// `depth` arrays inside each other: "[[[...]]]".
std::string nested(std::size_t depth) {
    // Round brackets pick the count-and-character constructor: nested(3) gives "[[[]]]".
    return std::string(depth, '[') + std::string(depth, ']');
}

// GoogleTest builds a new fixture for each test, so requests and stored answers do not carry over
// from one test to the next.
struct UpdateCheckFixture : ::testing::Test {
    MockHttpServer server;
    test::MemorySettingsStore defaults;

    // Each call makes a new object over the same store, so an answer saved through one object is
    // there for the next. Within a test, the store has to be cleared or overwritten to start
    // again.
    UpdateCheck updateCheck(std::int64_t build) {
        return UpdateCheck(build, defaults, HTTP::live, server.url(checkinPath), server.url(downloadPath));
    }
};

TEST_F(UpdateCheckFixture, TheCheckInNamesTheProductAndTheRunningBuild) {
    server.on("GET", checkinPath, ScriptedReply::json("{}"));
    updateCheck(2000).check();
    // An ASSERT, because the next line indexes the first request and must not run on an empty
    // list.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].query, "code=HBTM&build=2000");
}

// The server's answer is read leniently. A build counts as a whole number, as digits with an
// optional plus, or as 2100.0; 2100.5, "2100a" and a leading blank give 0. In the text fields 42
// becomes "42", true "1" and false "0", while null, an array or a missing key gives an empty text.
TEST_F(UpdateCheckFixture, TheAnswerIsStoredAndReadAsTheServerMeantIt) {
    const struct {
        std::string answer;
        std::int64_t running;
        // True only when the answer's build is above the running one: 2100 against 2000 is an
        // update, 2000 against 2000 is not.
        bool available;
        std::int64_t build;
        std::string smessage;
        std::string umessage;
        // The server's umessage is shown only when an update is available and the text is not
        // empty. "Same build" arrives with build 2000 on a running 2000, so the running build is
        // shown instead.
        std::string message;
    } cases[] = {
        {R"({"build":2100,"smessage":"News","umessage":""})", 2000, true, 2100, "News", "",
         "Update available (build 2100)"},
        {R"({"build":"2100","umessage":"Version 3 is out"})", 2000, true, 2100, "", "Version 3 is out",
         "Version 3 is out"},
        {R"({"build":"+2100"})", 2000, true, 2100, "", "", "Update available (build 2100)"},
        {R"({"build":2100.0})", 2000, true, 2100, "", "", "Update available (build 2100)"},
        {R"({"build":2000,"umessage":"Same build"})", 2000, false, 2000, "", "Same build",
         "Harbinet build 2000"},
        {R"({"build":1999})", 2000, false, 1999, "", "", "Harbinet build 2000"},
        {R"({"smessage":"No build given"})", 1, false, 0, "No build given", "", "Harbinet build 1"},
        {R"({"build":"2100a"})", 2000, false, 0, "", "", "Harbinet build 2000"},
        {R"({"build":" 2100"})", 2000, false, 0, "", "", "Harbinet build 2000"},
        {R"({"build":null,"smessage":42,"umessage":true})", 2000, false, 0, "42", "1", "Harbinet build 2000"},
        {R"({"build":2100.5,"smessage":false,"umessage":["x"]})", 2000, false, 0, "0", "",
         "Harbinet build 2000"},
    };
    for (const auto& c : cases) {
        // Without this, a row whose answer was not taken could pass on the state the previous row
        // had stored.
        defaults.remove("UpdateCheckState");
        server.once("GET", checkinPath, ScriptedReply::json(c.answer));
        UpdateCheck check = updateCheck(c.running);
        EXPECT_EQ(check.check(), c.available) << c.answer;
        const auto state = check.state();
        EXPECT_EQ(state.build, c.build) << c.answer;
        EXPECT_EQ(state.smessage, c.smessage) << c.answer;
        EXPECT_EQ(state.umessage, c.umessage) << c.answer;
        // Asked again after the check-in, the stored answer must agree with what check() returned.
        EXPECT_EQ(check.isUpdateAvailable(), c.available) << c.answer;
        EXPECT_EQ(check.message(), c.message) << c.answer;
    }
}

// Every body here that carries a build says 9999, so a reply accepted by mistake shows up as a
// build other than 2100. That covers a 304 as well as a 500, an object wrapped in an array, and an
// object whose build is readable but whose smessage is 300,000 arrays deep.
TEST_F(UpdateCheckFixture, AFailedCheckInKeepsTheOldAnswerAndRecordsTheAttempt) {
    const struct {
        ScriptedReply reply;
        const char* what;
    } failures[] = {
        {ScriptedReply::json(R"({"build":9999})", 500), "status 500"},
        {ScriptedReply::json(R"({"build":9999})", 304), "status 304"},
        {ScriptedReply::text("<html>maintenance</html>"), "not JSON"},
        {ScriptedReply::json(R"([{"build":9999}])"), "not an object"},
        {ScriptedReply::json(R"({"build":9999,"smessage":)" + nested(300'000) + "}"), "nested too deep"},
    };
    for (const auto& f : failures) {
        UpdateCheck::State old;
        old.build = 2100;
        old.smessage = "old news";
        old.umessage = "old update";
        // An old time, so that the lower bound below fails if the attempt is not recorded.
        old.lastCheck = newYear2024;
        UpdateCheck check = updateCheck(2000);
        // Stored afresh for each row, since the previous row's check has already moved lastCheck.
        check.setState(old);
        server.once("GET", checkinPath, f.reply);

        // The clock is read on both sides of the call, and the recorded time must lie between the
        // two readings. It passes through the stored JSON on the way, so it must not come back
        // rounded outside them.
        const Instant before = currentInstant();
        EXPECT_TRUE(check.check()) << f.what << ": availability follows the stored build";
        const Instant after = currentInstant();

        const auto state = check.state();
        EXPECT_EQ(state.build, 2100) << f.what;
        EXPECT_EQ(state.smessage, "old news") << f.what;
        EXPECT_EQ(state.umessage, "old update") << f.what;
        EXPECT_GE(state.lastCheck, before) << f.what;
        EXPECT_LE(state.lastCheck, after) << f.what;
    }
}

// The running build, 3000, is above the stored 2100, so the false result comes from comparing
// builds, where the failed replies above gave true with 2000 running. The failure itself must not
// escape check() as an exception.
TEST(UpdateCheckTest, ATransportFailureKeepsTheOldAnswer) {
    test::FakeHttpTransport fake;
    fake.on("GET", checkinPath, ScriptedReply::failure(TransportError::Code::timedOut));
    test::MemorySettingsStore defaults;
    // The std::string is needed because two character pointers cannot be added. The fake was given
    // only the path, while the request it records holds the full address and query.
    UpdateCheck check(3000, defaults, fake.transport(), std::string("https://checkin.test") + checkinPath);
    UpdateCheck::State old;
    old.build = 2100;
    check.setState(old);

    EXPECT_FALSE(check.check());
    EXPECT_EQ(check.state().build, 2100);
    // lastCheck was left at its default, far in the past, so a later time can only come from this
    // attempt.
    EXPECT_GT(check.state().lastCheck, newYear2024);
    ASSERT_EQ(fake.requestCount(), 1u);
    EXPECT_EQ(fake.requests()[0].url, "https://checkin.test/inhouse/productCheckin.php?code=HBTM&build=3000");
    EXPECT_EQ(fake.requests()[0].timeout, std::chrono::seconds(15));
}

TEST(UpdateCheckStateTest, StoredAsJsonWithSecondsSince2001) {
    test::MemorySettingsStore defaults;
    UpdateCheck check(1, defaults);
    UpdateCheck::State state;
    state.build = 2100;
    state.smessage = "News";
    state.umessage = "Update";
    // 1704067200.5 s since 1970 less 978307200 s gives the 725760000.5 expected below. A half
    // second is exact in binary, so the numbers can be compared for equality.
    state.lastCheck = newYear2024 + Milliseconds(500);
    check.setState(state);

    const auto stored = nlohmann::json::parse(*defaults.data("UpdateCheckState"));
    // Comparing parsed values leaves key order and spacing free; only keys, types and values are
    // fixed.
    EXPECT_EQ(stored, nlohmann::json::parse(
                          R"({"build":2100,"smessage":"News","umessage":"Update","lastCheck":725760000.5})"));
    EXPECT_EQ(check.state(), state);
}

// The stored form is read more strictly than the server's answer: a build as text is accepted from
// the server but refused here. One bad or missing key discards the whole state, not just that
// field.
TEST(UpdateCheckStateTest, AnythingThatDoesNotDecodeReadsAsTheDefault) {
    test::MemorySettingsStore defaults;
    UpdateCheck check(1, defaults);
    EXPECT_EQ(check.state(), UpdateCheck::State{}) << "nothing stored";
    // The default time lies two days before 0001-01-01 00:00 UTC in the Gregorian calendar, so it
    // sorts before the time of any real check-in.
    EXPECT_EQ(check.state().lastCheck, instantFromMillis(-62'135'769'600'000));

    for (const std::string& stored : std::vector<std::string>{
             R"({"build":2100,"smessage":"","lastCheck":0})",                 // written without "umessage"
             R"({"build":"2100","smessage":"","umessage":"","lastCheck":0})", // build as text
             R"({"build":2100,"smessage":"","umessage":"","lastCheck":"today"})",
             R"({"build":2100.5,"smessage":"","umessage":"","lastCheck":0})",
             R"([2100])",
             "not json",
             R"({"build":2100,"smessage":"","umessage":"","lastCheck":0,"x":)" + nested(100'000) + "}",
         }) {
        // Written straight into the store, past setState. The same object must notice each change,
        // so state() cannot rely on a copy it kept.
        defaults.setData("UpdateCheckState", stored);
        EXPECT_EQ(check.state(), UpdateCheck::State{}) << stored;
        EXPECT_EQ(check.message(), "Harbinet build 1") << stored;
    }
    // The counterpart to the rows above: the same keys with the right types do decode, so those
    // rows fail for their own flaw. Zero seconds since 2001 is 978307200 s since 1970.
    defaults.setData("UpdateCheckState", R"({"build":2100,"smessage":"","umessage":"","lastCheck":0})");
    EXPECT_EQ(check.state().build, 2100) << "all four keys present";
    EXPECT_EQ(check.state().lastCheck, instantFromMillis(978'307'200'000));
}

TEST_F(UpdateCheckFixture, ADownloadReplacesTheInstallerWholeAndShowsIt) {
    test::TempDir folder;
    {
        // The inner block closes the stream, so the old bytes are on disk before the download
        // starts.
        std::ofstream old(folder.path() / "HBTMPSetup.dmg", std::ios::binary);
        old << "old installer";
    }
    const std::string image(300'000, '\x5a');
    server.on("GET", downloadPath,
              ScriptedReply{200, {{"Content-Type", "application/octet-stream"}}, image, {}, false, {}});

    std::vector<std::filesystem::path> revealed;
    const auto path =
        updateCheck(2000).download(folder.path(), [&](const auto& p) { revealed.push_back(p); });

    EXPECT_EQ(path, folder.path() / "HBTMPSetup.dmg");
    EXPECT_EQ(readFile(path), image);
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"HBTMPSetup.dmg"})
        << "no temporary file is left";
    // Comparing the whole list shows that the callback ran exactly once, with the path that was
    // returned.
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>{path});
    const auto permissions = std::filesystem::status(path).permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                             std::filesystem::perms::others_exec),
              std::filesystem::perms::none)
        << "the installer is saved, never made runnable";
}

// The installer is on disk while it is still arriving: a transport that delivers it in two
// halves finds the first half in the temporary file before it hands over the second.
TEST(UpdateCheckDownloadTest, TheInstallerIsWrittenToItsFileAsItArrives) {
    test::TempDir folder;
    const std::string image(64 * 1024, 'i');
    // Both halves are views into image, which has to outlive the transport call; each is 32,768
    // bytes.
    const std::string_view first = std::string_view(image).substr(0, image.size() / 2);
    const std::string_view second = std::string_view(image).substr(image.size() / 2);
    std::string onDiskMidway;
    const HttpTransport inHalves = [&](const HttpRequest& request) {
        EXPECT_NE(request.bodySink, nullptr);
        // The check above only records a failure, so this guard keeps a null sink from being
        // dereferenced.
        if (request.bodySink != nullptr) {
            request.bodySink->write(first);
            // The temporary file's name is not assumed: everything in the folder is read and
            // joined. The result equals the first half only if no other file has content and
            // write() leaves nothing waiting in a buffer.
            for (const auto& name : folderNames(folder.path())) {
                onDiskMidway += readFile(folder.path() / name);
            }
            request.bodySink->write(second);
        }
        // The body is empty because the bytes have already gone through the sink.
        return HttpResponse{200, {}, "", request.url};
    };
    test::MemorySettingsStore defaults;
    UpdateCheck check(2000, defaults, inHalves, "https://checkin.test/c", "https://download.test/i.dmg");

    const auto path = check.download(folder.path());

    // A plain comparison, so that a failure prints a size rather than 32 KB of text.
    EXPECT_TRUE(onDiskMidway == first) << onDiskMidway.size() << " bytes on disk midway";
    EXPECT_TRUE(readFile(path) == image);
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"HBTMPSetup.dmg"});
}

TEST(UpdateCheckDownloadTest, ADownloadCutOffHalfwayLeavesTheFolderAsItWas) {
    const struct {
        std::function<void()> fail;
        const char* what;
    } cuts[] = {
        {[] { throw TransportError(TransportError::Code::networkConnectionLost); }, "connection lost"},
        {[] { throw TransportError(TransportError::Code::responseTooLarge); }, "over the cap"},
        {[] {
             throw std::filesystem::filesystem_error("Can't save the download",
                                                     std::make_error_code(std::errc::no_space_on_device));
         },
         "disk full"},
    };
    for (const auto& cut : cuts) {
        test::TempDir folder;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file.
        std::ofstream(folder.path() / "HBTMPSetup.dmg", std::ios::binary) << "old installer";
        const HttpTransport cutOff = [&](const HttpRequest& request) -> HttpResponse {
            // Half the data is written before the failure, so there is a partial file to clean up.
            if (request.bodySink != nullptr) {
                request.bodySink->write("half an installer");
            }
            cut.fail();
            return HttpResponse{200, {}, "", request.url};
        };
        test::MemorySettingsStore defaults;
        UpdateCheck check(2000, defaults, cutOff, "https://checkin.test/c", "https://download.test/i.dmg");
        bool revealed = false;
        // Any exception will do, as the cuts throw two unrelated types.
        EXPECT_ANY_THROW(check.download(folder.path(), [&](const auto&) { revealed = true; })) << cut.what;
        EXPECT_FALSE(revealed) << cut.what;
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"HBTMPSetup.dmg"}) << cut.what;
        EXPECT_EQ(readFile(folder.path() / "HBTMPSetup.dmg"), "old installer") << cut.what;
    }
}

TEST_F(UpdateCheckFixture, AFailedDownloadLeavesTheFolderAsItWas) {
    test::TempDir folder;
    {
        std::ofstream old(folder.path() / "HBTMPSetup.dmg", std::ios::binary);
        old << "old installer";
    }
    server.on("GET", downloadPath, ScriptedReply::text("not here", 404));
    bool revealed = false;
    try {
        updateCheck(2000).download(folder.path(), [&](const auto&) { revealed = true; });
        // Reached only if download() returns. It records a failure without throwing, so the
        // handler below does not swallow it.
        ADD_FAILURE() << "a 404 answer must fail the download";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.code(), TransportError::Code::badServerResponse);
    }
    EXPECT_FALSE(revealed);
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"HBTMPSetup.dmg"});
    EXPECT_EQ(readFile(folder.path() / "HBTMPSetup.dmg"), "old installer");
}

TEST_F(UpdateCheckFixture, ADownloadIntoAFolderThatCannotTakeItLeavesNothing) {
    test::TempDir parent;
    server.on("GET", downloadPath, ScriptedReply::text("image"));
    // The target folder is not created on demand; the listing at the end would show "missing" if
    // it were.
    EXPECT_THROW(updateCheck(2000).download(parent.path() / "missing"), std::filesystem::filesystem_error);

    // A folder of that name in the way: the rename fails and the temporary file goes.
    std::filesystem::create_directories(parent.path() / "HBTMPSetup.dmg" / "inside");
    // The old entry is a folder with something in it, which a file cannot be renamed over.
    EXPECT_THROW(updateCheck(2000).download(parent.path()), std::filesystem::filesystem_error);
    EXPECT_EQ(folderNames(parent.path()), std::vector<std::string>{"HBTMPSetup.dmg"});
}

TEST(UpdateCheckTest, AddressesAreSecure) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(UpdateCheck::downloadURL().rfind("https://", 0), 0u);
    EXPECT_TRUE(UpdateCheck::downloadURL().ends_with("/downloads/HBTMPSetup.dmg"));
    EXPECT_EQ(std::string(UpdateCheck::checkinURL).rfind("https://", 0), 0u);
    EXPECT_TRUE(std::string(UpdateCheck::checkinURL).ends_with("/inhouse/productCheckin.php"));

    test::MemorySettingsStore defaults;
    UpdateCheck plain(1, defaults, HTTP::live, "http://example.com/c",
                      "http://example.com/downloads/HBTMPSetup.dmg");
    test::TempDir folder;
    EXPECT_THROW(plain.download(folder.path()), TransportError);
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

} // namespace
} // namespace harbinet
