// The self-test's whole run on a model over a temporary database, an installation in a
// temporary prefix and stand-in services on 127.0.0.1.
#include "App/Month/AppMonthModel.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "Program/Modes/ModePrompts.h"
#include "Program/Modes/SelfTest.h"
#include "QtSupport/ModelFixture.h"
#include "SourceDir.h"
#include "Support/MockHttpServer.h"
#include "Sync/Transport/HTTP.h"

#include <QLocale>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kDesktopResources =
    std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Desktop";

struct SelfTestFixture {
    // `build` is the build number the model runs as.
    explicit SelfTestFixture(const char* build = "1001", Instant now = DayKey::from(2024, 3, 20).noonUTC())
        : model(now, "Europe/Berlin",
                [build](AppModel::Options& options) {
                    options.buildText = build;
                    options.holidayFolder =
                        std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";
                }),
          month(*model.model), windows(model.preferences) {}

    // Installs the desktop entry, the icon and the client configuration below the prefix.
    void install() {
        const InstalledLayout layout = InstalledLayout::under(prefix.path());
        for (const auto& [from, to] :
             {std::pair{"harbinet.desktop", layout.desktopEntry}, std::pair{"harbinet.svg", layout.icon},
              std::pair{"harbinet-client.conf", layout.clientConfiguration()}}) {
            std::filesystem::create_directories(to.parent_path());
            std::filesystem::copy_file(kDesktopResources / from, to,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    void answerAllWell() {
        server.on("GET", "/google/.*",
                  {302, {{"Location", server.url("/google/consent")}}, "", {}, false, {}});
        server.on("GET", "/microsoft/.*", test::ScriptedReply::text("sign in"));
        server.on("POST", "/kestrune/login.php", test::ScriptedReply::json(R"({"Result":"1"})"));
        server.on("GET", "/checkin", test::ScriptedReply::text(""));
        server.on("GET", "/download",
                  {302, {{"Location", "https://downloads.example/h.tar.gz"}}, "", {}, false, {}});
    }

    selfTest::Environment environment() const {
        selfTest::Environment env;
        env.layout = InstalledLayout::under(prefix.path());
        OAuthEndpoints endpoints;
        endpoints.googleAuthorization = server.url("/google");
        endpoints.microsoftLogin = server.url("/microsoft");
        env.services.google = OAuthConfig::google("dummy-google-id", "dummy-secret", endpoints);
        env.services.microsoft = OAuthConfig::microsoft("dummy-microsoft-id", endpoints);
        env.services.kestruneBase = server.url("/kestrune/");
        env.services.build = "1001";
        env.services.version = "1.0";
        env.services.checkinAddress = server.url("/checkin");
        env.services.downloadAddress = server.url("/download");
        env.transport = HTTP::live;
        return env;
    }

    std::vector<SelfTestCheck> run(const selfTest::Environment& env) {
        std::ostringstream out;
        SelfTestReport report(out);
        selfTest::runChecks(ModeViews{*model.model, month, windows, prompts}, folder.path(), env, report);
        return report.checks();
    }

    test::ModelFixture model;
    AppMonthModel month;
    WindowManager windows;
    ModePrompts prompts;
    test::TempDir prefix;
    test::TempDir folder;
    test::MockHttpServer server;
};

std::vector<std::string> failures(const std::vector<SelfTestCheck>& checks) {
    std::vector<std::string> failed;
    for (const SelfTestCheck& check : checks) {
        if (!check.ok && !check.skipped) {
            failed.push_back(check.name + ": " + check.detail);
        }
    }
    return failed;
}

TEST(SelfTestRun, AnInstallationWithItsServicesPassesEveryCheckTwiceOnTheSameDatabase) {
    // The clocks go forward at 02:00 that morning: 14:00 is still 14:00 on the wall clock.
    SelfTestFixture f("1001", DayKey::from(2024, 3, 31).noonUTC());
    f.install();
    f.answerAllWell();
    std::ofstream(f.folder.path() / "month-dark.png") << "a picture of an earlier render";

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const auto checks = f.run(f.environment());
        EXPECT_EQ(failures(checks), std::vector<std::string>{});
        std::vector<std::string> names;
        for (const SelfTestCheck& check : checks) {
            names.push_back("[" + check.area + "] " + check.name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{
                             "[Bundle] Version",
                             "[Bundle] Holiday calendars",
                             "[Bundle] App icon",
                             "[Bundle] Client configuration",
                             "[Bundle] Google sign-in configured",
                             "[Bundle] Microsoft sign-in configured",
                             "[Bundle] Tray only (no taskbar entry)",
                             "[Bundle] Desktop entry comment",
                             "[Bundle] Outlook script",
                             "[Calendar] Instance cache builds",
                             "[Calendar] Repeating event expands (COUNT=4)",
                             "[Calendar] Holidays show",
                             "[Calendar] Search",
                             "[Calendar] Delete and Restore Deleted",
                             "[Calendar] Drag moves an event two days, same time",
                             "[Calendar] Drag moves one occurrence of a repeating event",
                             "[Alarms] Alarm time for timed event",
                             "[Alarms] All-day alarm is minutes into the day (540 = 9:00)",
                             "[Services] Google accepts the sign-in request",
                             "[Services] Microsoft accepts the sign-in request",
                             "[Services] Kestrune server answers login (bad password expected)",
                             "[Services] Update check-in server answers",
                             "[Services] Installer download is on 127.0.0.1",
                             "[Screens] Screens draw"}));
        ASSERT_EQ(checks.size(), 24u);
        EXPECT_EQ(checks[1].detail, "17 countries");
        // Nothing to check without the script: skipped, not passed.
        EXPECT_TRUE(checks[8].skipped);
        EXPECT_FALSE(checks[8].ok);
        EXPECT_EQ(checks[8].detail, "not available on this system");
        EXPECT_EQ(checks[10].detail, "4 instances");
        EXPECT_EQ(checks[23].detail, "menubar.png, month.png, settings-accounts.png");
    }
    // Each run took out what it wrote: the demo data of the empty calendar, its series with
    // the moved occurrence, its moved event, the demo categories, and their index rows.
    EXPECT_EQ(f.model.store().eventCount(), 0);
    EXPECT_TRUE(f.model.store().events("local", true).empty());
    EXPECT_TRUE(f.model.store().categories().empty());
    for (const EventInstance& row :
         f.model.store().instances(DayKey::from(2024, 3, 1), DayKey::from(2024, 5, 31))) {
        EXPECT_TRUE(row.isHoliday) << row.subject;
    }
}

TEST(SelfTestRun, TheUsersOwnEventsAndCategoriesAreAllThatStays) {
    SelfTestFixture f;
    f.install();
    f.answerAllWell();
    f.model.store().upsertCategory("Home", "#FF0000", 0);
    CalendarEvent mine("Mine", DayKey::from(2024, 3, 21).noonUTC(), DayKey::from(2024, 3, 21).noonUTC(), true);
    mine.categories = {"Home"};
    mine = f.model.store().save(mine);
    f.run(f.environment());

    const auto events = f.model.store().events("local", true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id(), mine.id());
    EXPECT_EQ(events[0].subject, "Mine");
    ASSERT_EQ(f.model.store().categories().size(), 1u);
    EXPECT_EQ(f.model.store().categories()[0].name, "Home");
    for (const EventInstance& row :
         f.model.store().instances(DayKey::from(2024, 3, 1), DayKey::from(2024, 5, 31))) {
        EXPECT_TRUE(row.isHoliday || row.eventId == mine.id()) << row.subject;
    }
}

TEST(SelfTestRun, TheHolidayAndScreenChecksLookAtWhatTheDisplayShows) {
    SelfTestFixture f;
    f.install();
    f.answerAllWell();
    // The countries the user chose, which the panel draws, whatever the region's would be.
    f.model.preferences.set(pref::holidayCountries, QStringList{"Germany"});
    auto checks = f.run(f.environment());
    ASSERT_EQ(checks.size(), 24u);
    EXPECT_TRUE(checks[9].detail.ends_with(" holidays (Germany)")) << checks[9].detail;
    EXPECT_TRUE(checks[11].ok) << checks[11].name;
    EXPECT_TRUE(checks[23].ok) << checks[23].detail;

    // Holidays switched off: nothing to show, so nothing to check. A bare system's C locale
    // names the weekdays by digits in its narrow form; the pictures draw letters all the same,
    // and the screen check, which looks for digits there, passes.
    f.model.preferences.set(pref::showHolidays, false);
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    checks = f.run(f.environment());
    QLocale::setDefault(before);
    ASSERT_EQ(checks.size(), 24u);
    EXPECT_TRUE(checks[9].detail.ends_with(" 0 holidays ()")) << checks[9].detail;
    EXPECT_EQ(checks[11].name, "Holidays show");
    EXPECT_TRUE(checks[11].skipped);
    EXPECT_EQ(checks[11].detail, "holidays are switched off");
    EXPECT_TRUE(checks[23].ok) << checks[23].detail;
    EXPECT_EQ(checks[23].detail, "menubar.png, month.png, settings-accounts.png");
}

TEST(SelfTestRun, AMissingInstallationFailsOnlyItsOwnChecks) {
    SelfTestFixture f("1000");
    f.answerAllWell();
    // A desktop entry that asks for a start-up notification keeps a taskbar entry.
    const InstalledLayout layout = InstalledLayout::under(f.prefix.path());
    std::filesystem::create_directories(layout.desktopEntry.parent_path());
    std::ofstream(layout.desktopEntry) << "[Desktop Entry]\nName=Harbinet\nStartupNotify=true\n";
    auto env = f.environment();
    env.services.google.clientSecret.reset();

    const auto checks = f.run(env);
    // Each check of a missing file says which, as a run from the build folder meets them.
    const std::string entry = layout.desktopEntry.string();
    EXPECT_EQ(failures(checks),
              (std::vector<std::string>{"Version: 1.0 (1000)", "App icon: missing: " + layout.icon.string(),
                                        "Client configuration: missing: " + layout.clientConfiguration().string(),
                                        "Google sign-in configured: ",
                                        "Tray only (no taskbar entry): StartupNotify=true in " + entry,
                                        "Desktop entry comment: no Comment in " + entry}));
}

TEST(SelfTestRun, DesktopEntryValuesComeFromTheDesktopEntryGroupOnly) {
    test::TempDir dir;
    const auto file = dir.path() / "a.desktop";
    std::ofstream(file) << "# comment\n[Desktop Action New]\nComment=not this\n[Desktop Entry]\n"
                           "Name = Harbinet \nComment[de]=Kalender\nStartupNotify=false\n";
    EXPECT_EQ(desktopEntryValue(file, "Name"), "Harbinet");
    EXPECT_EQ(desktopEntryValue(file, "StartupNotify"), "false");
    EXPECT_EQ(desktopEntryValue(file, "Comment"), std::nullopt);
    EXPECT_EQ(desktopEntryValue(dir.path() / "missing.desktop", "Name"), std::nullopt);
}

} // namespace
} // namespace harbinet
