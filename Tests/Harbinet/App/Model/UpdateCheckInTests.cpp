// The model's update check-in: the stored answer shown at start, the once-a-day rule, and the update button's
// check, question, download and failure.
#include "App/Model/ModelServices.h"
#include "App/Model/UpdateController.h"
#include "App/Preferences/PreferencesSettingsStore.h"
#include "Program/ModelLifecycle.h"
#include "QtSupport/ModelFixture.h"
#include "Support/Files.h"
#include "Support/MockHttpServer.h"
#include "Updates/UpdateCheck.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace harbinet;
using namespace std::chrono_literals;
using test::MockHttpServer;
using test::ScriptedReply;

namespace {

using test::folderNames;
using test::readFile;

constexpr const char* checkinPath = "/inhouse/productCheckin.php";
constexpr const char* downloadPath = "/downloads/HBTMPSetup.dmg";

// A model running build 2000 whose check-in and download go to a loopback server, saving into
// a folder of its own and recording what it would show in the file manager.
struct CheckInFixture {
    CheckInFixture()
        : f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin", [this](AppModel::Options& options) {
              options.buildText = "2000";
              options.checkinAddress = server.url(checkinPath);
              options.downloadAddress = server.url(downloadPath);
              options.downloadFolder = downloads.path();
              options.revealDownload = [this](const std::filesystem::path& file) {
                  revealed.push_back(file);
              };
          }) {}

    AppModel& model() { return *f.model; }
    // Lets the worker end and hands its result to the GUI thread.
    void settle() {
        model().services().waitForBackgroundWork();
        f.scheduler->runPosted();
    }
    void storeAnswer(std::int64_t build, std::string umessage, Instant lastCheck) {
        UpdateCheck::State state;
        state.build = build;
        state.umessage = std::move(umessage);
        state.lastCheck = lastCheck;
        model().updates().check().setState(state);
    }

    MockHttpServer server;
    test::TempDir downloads;
    std::vector<std::filesystem::path> revealed;
    test::ModelFixture f;
};

} // namespace

TEST(UpdateStore, AnswerWrittenOnAWorkerIsSeenByThePreferencesAtOnceAndBack) {
    test::TempDir dir;
    Preferences prefs(QString::fromStdString(dir.file("prefs.ini")));
    PreferencesSettingsStore store(prefs);
    // Bytes that are not text: a NUL, a byte that is not UTF-8, a line break.
    const std::string bytes("{\"a\":1}\0\xff\n", 10);
    std::thread([&] { store.setData("UpdateCheckState", bytes); }).join();
    const QByteArray seen = prefs.get(pref::updateCheckState);
    EXPECT_EQ(std::string(seen.constData(), static_cast<std::size_t>(seen.size())), bytes);

    prefs.set(pref::updateCheckState, QByteArray("written on the GUI thread"));
    std::optional<std::string> read;
    std::thread([&] { read = store.data("UpdateCheckState"); }).join();
    EXPECT_EQ(read, "written on the GUI thread");

    std::thread([&] { store.remove("UpdateCheckState"); }).join();
    EXPECT_FALSE(prefs.isStored(pref::updateCheckState));
    EXPECT_EQ(store.data("UpdateCheckState"), std::nullopt);
}

TEST(UpdateCheckIn, StartShowsTheStoredAnswerAndChecksInOnlyWhenTheLastAttemptIsOverADayOld) {
    CheckInFixture c;
    c.server.on("GET", checkinPath, ScriptedReply::json(R"({"build": 2000})"));
    const Instant now = c.f.clockNow;
    c.storeAnswer(2100, "Build 2100 fixes the week view", now - 86400s);
    EXPECT_EQ(c.model().updates().message(), "");

    // The start-up steps: the stored answer is shown at once, and exactly a day after the last
    // attempt is not yet "more than a day".
    ModelLifecycle::Steps steps = ModelLifecycle::forModel(c.model(), nullptr);
    steps.refreshUpdate();
    EXPECT_EQ(c.model().updates().message(), "Build 2100 fixes the week view");
    EXPECT_TRUE(c.model().updates().available());
    steps.checkIn();
    c.settle();
    EXPECT_EQ(c.server.requestCount(), 0u);

    // One second later the tick checks in; a second tick while it runs does not ask again.
    c.f.clockNow = now + 1s;
    steps.checkIn();
    steps.checkIn();
    c.settle();
    ASSERT_EQ(c.server.requestCount(), 1u);
    EXPECT_EQ(c.server.requests()[0].query, "code=HBTM&build=2000");
    // The server no longer announces a newer build: the shown answer follows.
    EXPECT_EQ(c.model().updates().message(), "Harbinet build 2000");
    EXPECT_FALSE(c.model().updates().available());
}

TEST(UpdateCheckIn, ANeverSavedAnswerChecksInAtOnceAndTheAnnouncedBuildDecidesAvailability) {
    struct Case {
        const char* answer;
        bool available;
        const char* message;
    };
    const Case cases[] = {
        {R"({"build": 2100, "umessage": ""})", true, "Update available (build 2100)"},
        // The server's text is kept as it came, markup characters included.
        {R"({"build": "2001", "umessage": "<b>2001</b> & more"})", true, "<b>2001</b> & more"},
        {R"({"build": 2000, "umessage": "same build"})", false, "Harbinet build 2000"},
        {R"({"build": 1999})", false, "Harbinet build 2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CheckInFixture f;
        f.server.on("GET", checkinPath, ScriptedReply::json(c.answer));
        f.model().updates().checkIn();
        f.settle();
        EXPECT_EQ(f.server.requestCount(), 1u);
        EXPECT_EQ(f.model().updates().available(), c.available);
        EXPECT_EQ(f.model().updates().message(), c.message);
        EXPECT_FALSE(f.model().updates().busy());
    }
}

TEST(UpdateButton, AKnownUpdateIsDownloadedWithoutACheckInReplacesTheOldFileAndIsOnlyShown) {
    CheckInFixture c;
    c.server.on("GET", downloadPath, ScriptedReply::text("installer bytes"));
    c.storeAnswer(2100, "", c.f.clockNow);
    c.model().updates().refresh();
    std::ofstream(c.downloads.path() / "HBTMPSetup.dmg") << "an older installer";

    c.model().updates().buttonClicked();
    EXPECT_TRUE(c.model().updates().busy());
    EXPECT_EQ(c.model().updates().message(), "Downloading update…");
    c.model().updates().buttonClicked(); // pressed again while busy: nothing
    c.settle();

    ASSERT_EQ(c.server.requestCount(), 1u);
    EXPECT_EQ(c.server.requests()[0].path, downloadPath);
    EXPECT_EQ(folderNames(c.downloads.path()), std::vector<std::string>{"HBTMPSetup.dmg"});
    EXPECT_EQ(readFile(c.downloads.path() / "HBTMPSetup.dmg"), "installer bytes");
    EXPECT_EQ(c.revealed, std::vector<std::filesystem::path>{c.downloads.path() / "HBTMPSetup.dmg"});
    EXPECT_TRUE(c.f.alerts->shown.empty());
    EXPECT_FALSE(c.model().updates().busy());
    EXPECT_EQ(c.model().updates().message(), "Update available (build 2100)");
}

TEST(UpdateButton, AFailedDownloadLeavesNothingNewAndSaysWhereToGetIt) {
    CheckInFixture c;
    c.server.on("GET", downloadPath, ScriptedReply::text("not here", 404));
    c.storeAnswer(2100, "", c.f.clockNow);
    std::ofstream(c.downloads.path() / "HBTMPSetup.dmg") << "an older installer";

    c.model().updates().buttonClicked();
    c.settle();

    EXPECT_EQ(folderNames(c.downloads.path()), std::vector<std::string>{"HBTMPSetup.dmg"});
    EXPECT_EQ(readFile(c.downloads.path() / "HBTMPSetup.dmg"), "an older installer");
    EXPECT_TRUE(c.revealed.empty());
    ASSERT_EQ(c.f.alerts->shown.size(), 1u);
    EXPECT_EQ(c.f.alerts->shown[0].first, "The update couldn't be downloaded");
    EXPECT_EQ(
        c.f.alerts->shown[0].second,
        "You can download it from harbinet.quillmoor.com/mac. (The server returned an invalid response.)");
    EXPECT_FALSE(c.model().updates().busy());
    EXPECT_EQ(c.model().updates().message(), "Update available (build 2100)");
}

TEST(UpdateButton, ADownloadThatCannotBeSavedLeavesNoTemporaryFile) {
    CheckInFixture c;
    c.server.on("GET", downloadPath, ScriptedReply::text("installer bytes"));
    c.storeAnswer(2100, "", c.f.clockNow);
    // A folder where the installer's name is taken by a folder: the rename fails.
    std::filesystem::create_directory(c.downloads.path() / "HBTMPSetup.dmg");

    c.model().updates().buttonClicked();
    c.settle();

    EXPECT_EQ(folderNames(c.downloads.path()), std::vector<std::string>{"HBTMPSetup.dmg"});
    EXPECT_TRUE(std::filesystem::is_directory(c.downloads.path() / "HBTMPSetup.dmg"));
    EXPECT_TRUE(c.revealed.empty());
    ASSERT_EQ(c.f.alerts->shown.size(), 1u);
    EXPECT_EQ(c.f.alerts->shown[0].first, "The update couldn't be downloaded");
    EXPECT_FALSE(c.model().updates().busy());
}

TEST(UpdateButton, WithoutAKnownUpdateItChecksInAndAsksBeforeDownloading) {
    struct Case {
        const char* answer;
        bool accept;
        std::vector<std::pair<std::string, std::string>> shown;
        bool downloaded;
    };
    const Case cases[] = {
        {R"({"build": 2100, "umessage": "Faster <i>sync</i>"})",
         false,
         {{"A new version of Harbinet is available.", "Faster <i>sync</i>\n\nDownload it now?"}},
         false},
        {R"({"build": 2100})",
         true,
         {{"A new version of Harbinet is available.", "Build 2100 is ready.\n\nDownload it now?"}},
         true},
        {R"({"build": 2000})",
         true,
         {{"Harbinet is up to date.", "You have build 2000, the latest."}},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        CheckInFixture c;
        c.server.on("GET", checkinPath, ScriptedReply::json(k.answer));
        c.server.on("GET", downloadPath, ScriptedReply::text("installer bytes"));
        c.f.alerts->answer = k.accept;

        c.model().updates().buttonClicked();
        EXPECT_TRUE(c.model().updates().busy());
        EXPECT_EQ(c.model().updates().message(), "Checking for updates…");
        c.model().services().waitForBackgroundWork();
        c.f.scheduler->runPosted(); // the answer, the question and, when accepted, the download
        c.settle();

        EXPECT_EQ(c.f.alerts->shown, k.shown);
        if (k.shown[0].first == "A new version of Harbinet is available.") {
            EXPECT_EQ(c.f.alerts->buttons,
                      (std::vector<std::pair<std::string, std::string>>{{"Download", "Not Now"}}));
        }
        EXPECT_EQ(c.server.requestCount(), k.downloaded ? 2u : 1u);
        EXPECT_EQ(std::filesystem::exists(c.downloads.path() / "HBTMPSetup.dmg"), k.downloaded);
        EXPECT_EQ(c.revealed.size(), k.downloaded ? 1u : 0u);
        EXPECT_FALSE(c.model().updates().busy());
    }
}

namespace harbinet {
namespace {

TEST(UpdateButton, AServerThatDoesNotAnswerIsNotReportedAsUpToDate) {
    CheckInFixture c;
    c.server.on("GET", checkinPath, ScriptedReply::text("maintenance", 503));

    c.model().updates().buttonClicked();
    c.model().services().waitForBackgroundWork();
    c.f.scheduler->runPosted();
    c.settle();

    EXPECT_EQ(c.f.alerts->shown, (std::vector<std::pair<std::string, std::string>>{
                                     {"Harbinet couldn't check for updates.",
                                      "The update server didn't answer. Try again later."}}));
    EXPECT_FALSE(c.model().updates().busy());
}

TEST(UpdateButton, ACheckInWithoutAnAnswerEndsAtTheLimitAndTheLateAnswerIsOnlyStored) {
    // A transport stuck far past its own time limit, as a name look-up without a network is.
    auto release = std::make_shared<std::promise<void>>();
    const std::shared_future<void> released = release->get_future().share();
    test::ModelFixture f(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin",
                         [&](AppModel::Options& options) {
                             options.buildText = "2000";
                             options.updateTransport = [released](const HttpRequest&) {
                                 released.wait();
                                 HttpResponse response;
                                 response.status = 200;
                                 response.body = R"({"build":"2100","umessage":"","smessage":""})";
                                 return response;
                             };
                         });
    f.model->updates().buttonClicked();
    EXPECT_TRUE(f.model->updates().busy());
    EXPECT_EQ(f.model->updates().message(), "Checking for updates\u2026");
    f.scheduler->advance(14s); // the button waits as long as the check-in's own 15-second limit
    EXPECT_TRUE(f.model->updates().busy());
    EXPECT_TRUE(f.alerts->shown.empty());
    f.scheduler->advance(1s);
    EXPECT_FALSE(f.model->updates().busy());
    EXPECT_EQ(f.alerts->shown, (std::vector<std::pair<std::string, std::string>>{
                                   {"Harbinet couldn't check for updates.",
                                    "The update server didn't answer. Try again later."}}));

    release->set_value();
    f.model->services().waitForBackgroundWork();
    f.scheduler->runPosted();
    EXPECT_EQ(f.alerts->shown.size(), 1u);       // nothing more is asked
    EXPECT_TRUE(f.model->updates().available()); // but the answer is kept
}

} // namespace
} // namespace harbinet
