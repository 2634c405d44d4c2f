// The model's opening (private fallback database), the rebuild-to-reload path, and the source operations and
// rules.
#include "App/Model/ConnectorFactory.h"
#include "App/Model/DatabaseOpening.h"
#include "App/Model/IndexSettings.h"
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/SourceRules.h"
#include "App/Preferences/PreferenceKeys.h"
#include "QtSupport/ModelFixture.h"
#include "Support/FakeConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Engine/SyncError.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace harbinet;
using namespace std::chrono_literals;

TEST(AppModelOpening, UnopenableDatabaseFallsBackToAPrivateFolder) {
    test::TempDir dir;
    std::ofstream(dir.file("blocker")) << "a file where a folder must be";
    const std::filesystem::path runtime = dir.path() / "runtime";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const auto opened = databaseOpening::open(dir.path() / "blocker" / "harbinet.db");
    EXPECT_TRUE(opened.onFallback);
    EXPECT_FALSE(opened.failure.empty());
    EXPECT_EQ(opened.store->url(), runtime / "harbinet-fallback.db");

    // A runtime folder others can enter is not used: a new 0700 folder is made instead.
    ::chmod(runtime.c_str(), 0755);
    const std::filesystem::path made = databaseOpening::privateFolder();
    EXPECT_NE(made, runtime);
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::filesystem::remove_all(made);
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(AppModelOpening, ModelTellsItRunsOnTheFallback) {
    test::ModelFixture normal;
    EXPECT_FALSE(normal.model->services().runsOnFallback());
    EXPECT_EQ(normal.model->services().store().url(), normal.dir.path() / "harbinet.db");
    EXPECT_EQ(normal.model->services().build(), 1001);
    EXPECT_EQ(normal.model->services().version(), "1.0");
}

TEST(AppModelVisibleDays, RebuildEndsInAReloadOnTheGuiThread) {
    test::ModelFixture f;
    f.store().save(CalendarEvent("Dentist", DayKey::from(2024, 3, 21).noonUTC(),
                                 DayKey::from(2024, 3, 21).noonUTC() + 1h, false));
    int finished = 0;
    QObject::connect(&f.model->services(), &ModelServices::rebuildFinished, [&] { ++finished; });
    f.model->services().scheduleRebuild(true);
    f.model->services().rebuildScheduler().waitIdle();
    EXPECT_EQ(f.model->services().revision(), 0); // nothing touches the model off the GUI thread
    f.scheduler->runPosted();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(f.model->services().revision(), 1);
    ASSERT_TRUE(f.model->shownMonth().visibleDays().contains(DayKey::from(2024, 3, 21)));
    EXPECT_EQ(f.model->shownMonth().visibleDays().at(DayKey::from(2024, 3, 21)).first.front().subject,
              "Dentist");
    EXPECT_EQ(f.model->shownMonth().instancesOn(DayKey::from(2024, 3, 21)).front().subject, "Dentist");

    // A filter read at reload time hides it without a rebuild.
    f.store().saveSource(Source("google-1", SourceKind::google, std::nullopt, "", true, 15));
    f.preferences.set(pref::dataSource, "google-1");
    f.model->shownMonth().reloadVisible();
    EXPECT_FALSE(f.model->shownMonth().visibleDays().contains(DayKey::from(2024, 3, 21)));
    EXPECT_TRUE(f.model->shownMonth().instancesOn(DayKey::from(2024, 3, 21)).empty());
    EXPECT_EQ(f.model->services().revision(), 2);

    // A source that is gone (or switched off) shows every source rather than an empty calendar.
    f.store().deleteSource("google-1");
    f.model->shownMonth().reloadVisible();
    EXPECT_EQ(f.model->shownMonth().instancesOn(DayKey::from(2024, 3, 21)).size(), 1u);
}

TEST(AppModelVisibleDays, ShiftMonthAcrossTheYear) {
    test::ModelFixture f(DayKey::from(2024, 1, 15).noonUTC());
    f.model->shownMonth().shiftMonth(-1);
    EXPECT_EQ(DayKey::from(f.model->shownMonth().month(), f.model->services().zone()),
              DayKey::from(2023, 12, 15));
    EXPECT_EQ(f.model->services().revision(), 1);
    f.model->shownMonth().shiftMonth(0);
    EXPECT_EQ(f.model->services().revision(), 2);
}

// "ShowHolidays" is a filter of what is drawn: the index keeps the chosen countries' holidays
// with it off, so switching it either way redraws at once instead of waiting for a rebuild.
TEST(AppModelVisibleDays, HolidaysSwitchedOffStayInTheIndex) {
    test::ModelFixture f;
    f.preferences.set(pref::holidayCountries, QStringList{"Germany"});
    f.preferences.set(pref::showHolidays, false);
    EXPECT_EQ(f.model->services().indexSettings().countries, std::vector<std::string>{"Germany"});
    EXPECT_FALSE(f.model->shownMonth().displayFilters().showHolidays);
}

TEST(SourceRules, DueOnTick) {
    const Instant now = DayKey::from(2024, 3, 20).noonUTC();
    const auto source = [&](int interval, std::optional<Milliseconds> ago) {
        Source s("s", SourceKind::google, std::nullopt, "", true, interval);
        if (ago) {
            s.lastSync = now - *ago;
        }
        return s;
    };
    struct Case {
        const char* name;
        Source source;
        bool backoffExpired;
        bool due;
    } cases[] = {
        {"interval 15, 899 s ago", source(15, 899s), true, false},
        {"interval 15, 900 s ago", source(15, 900s), true, true},
        {"interval 15 in back-off", source(15, 3600s), false, false},
        {"interval 0 in back-off, a minute ago", source(0, 60s), false, true},
        {"interval 0, 59 s ago", source(0, 59s), false, false},
        {"never synced", source(15, std::nullopt), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sourceRules::isDueOnTick(c.source, now, c.backoffExpired), c.due) << c.name;
    }
}

TEST(SourceRules, BuildNumberAndNewSourceIds) {
    EXPECT_EQ(sourceRules::buildNumber("1234"), 1234);
    EXPECT_EQ(sourceRules::buildNumber("+7"), 7);
    for (const char* bad : {"1.2", "", " 1", "+", "99999999999", "+-3"}) {
        EXPECT_EQ(sourceRules::buildNumber(bad), 1001) << bad;
    }
    EXPECT_EQ(sourceRules::newSourceId(SourceKind::eventKit, "1A2B3C4D-0000"), "eventkit");
    EXPECT_EQ(sourceRules::newSourceId(SourceKind::google, "1A2B3C4D-0000"), "google-1A2B3C4D");
}

TEST(AppModelSources, AddEnableTimeAndChooseForNewEvents) {
    test::ModelFixture f;
    const Source calendar1 = f.model->sources().addSource(SourceKind::eventKit, "");
    f.model->sources().setSourceEnabled("eventkit", false);
    f.model->sources().setInterval("eventkit", 30);
    const Source calendar2 = f.model->sources().addSource(SourceKind::eventKit, "");
    EXPECT_EQ(calendar1.id, "eventkit");
    EXPECT_EQ(calendar2.id, "eventkit");
    EXPECT_TRUE(calendar2.enabled);
    EXPECT_EQ(calendar2.syncIntervalMin, 0);
    const Source google1 = f.model->sources().addSource(SourceKind::google, "a@example.org");
    const Source google2 = f.model->sources().addSource(SourceKind::google, "a@example.org");
    EXPECT_NE(google1.id, google2.id);
    EXPECT_EQ(google1.syncIntervalMin, 15);
    EXPECT_EQ(f.model->sources().list().size(), 4u); // local, eventkit and two Google sources

    EXPECT_EQ(f.model->sources().sourceForNewEvents(), "local");
    f.model->sources().setSourceEnabled(google1.id, false);
    f.model->sources().setSourceEnabled(google2.id, false);
    f.preferences.set(pref::dataSource, QString::fromStdString(google1.id));
    f.preferences.set(pref::defaultSourceForNew, QString::fromStdString(google2.id));
    EXPECT_EQ(f.model->sources().sourceForNewEvents(), google2.id);
    f.model->sources().setSourceEnabled(google1.id, true);
    EXPECT_EQ(f.model->sources().sourceForNewEvents(), google1.id);
}

TEST(AppModelSources, RemovingASourceDeletesItsSecretsAndRows) {
    test::ModelFixture f;
    const Source google = f.model->sources().addSource(SourceKind::google, "");
    f.secrets->set("token-value", google.id + ".refresh");
    f.secrets->set("other", "local.user");
    CalendarEvent event("Remote", DayKey::from(2024, 3, 21).noonUTC(), DayKey::from(2024, 3, 21).noonUTC(),
                        false);
    event.sourceId = google.id;
    f.store().save(event);

    // No connector is registered: the sign-out is skipped, the rest still happens.
    bool done = false;
    f.model->sources().removeSource(google.id, [&] { done = true; });
    while (!done) {
        f.scheduler->runPosted();
        std::this_thread::yield();
    }
    EXPECT_FALSE(f.store().source(google.id));
    EXPECT_TRUE(f.store().events(google.id, true).empty());
    EXPECT_FALSE(f.secrets->get(google.id + ".refresh"));
    EXPECT_EQ(f.secrets->get("local.user"), "other");
}

TEST(AppModelSources, RemovingASourceWaitsForItsRunUnderWay) {
    test::ModelFixture f;
    const Source google = f.model->sources().addSource(SourceKind::google, "");
    auto connector = std::make_shared<test::FakeConnector>();
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    connector->onPull([&](const auto& state, const auto&) {
        entered.set_value();
        released.wait();
        PullResult result;
        result.newState = state;
        return result;
    });
    f.model->services().engine().registerConnector(connector, google.id);
    f.model->services().engine().startSync(google.id);
    entered.get_future().wait();

    bool done = false;
    f.model->sources().removeSource(google.id, [&] { done = true; });
    // The run still holds the source: its rows are not deleted under it.
    std::this_thread::sleep_for(50ms);
    f.scheduler->runPosted();
    EXPECT_FALSE(done);
    EXPECT_TRUE(f.store().source(google.id));

    release.set_value();
    while (!done) {
        f.scheduler->runPosted();
        std::this_thread::yield();
    }
    EXPECT_FALSE(f.store().source(google.id));
    EXPECT_FALSE(f.model->services().engine().isRunning(google.id));
}

TEST(ConnectorFactory, EachKindGetsItsConnectorUnlessItsCredentialsOrScriptAreMissing) {
    test::ModelFixture f;
    // An OAuth source is synced only while signed in, that is with its refresh token stored.
    f.secrets->set("token-value", "s.refresh");
    for (SourceKind kind : sourceKind::allCases) {
        const Source source("s", kind, std::nullopt, "", true, 15);
        const auto connector = f.model->sources().connector(source);
        switch (kind) {
        case SourceKind::local:
        case SourceKind::eventKit:
        case SourceKind::google:
        case SourceKind::microsoft:
        case SourceKind::hubspot:
        case SourceKind::salesforce:
        case SourceKind::zoho:
            ASSERT_NE(connector, nullptr) << sourceKind::rawValue(kind);
            EXPECT_EQ(connector->kind(), kind);
            EXPECT_TRUE(connector->canWrite());
            break;
        case SourceKind::outlookMac:
            // Only with its automation script, which this tree does not ship.
            EXPECT_EQ(connector != nullptr, ConnectorFactory::outlookScriptPath().has_value());
            break;
        default:
            EXPECT_EQ(connector, nullptr) << sourceKind::rawValue(kind);
        }
    }
}

TEST(ConnectorFactory, AppleCalendarSourcesFailWithAccessDeniedOnLinux) {
    test::ModelFixture f;
    const auto connector =
        f.model->sources().connector(Source("eventkit", SourceKind::eventKit, std::nullopt, "", true, 0));
    ASSERT_NE(connector, nullptr);
    try {
        connector->listCalendars();
        FAIL() << "the system calendar store must refuse access";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.kind(), SyncError::Kind::accessDenied);
    }
}

TEST(ConnectorFactory, RegistrationGivesEachSourceWithAConnectorItsOwn) {
    test::ModelFixture f;
    const Source signedIn = f.model->sources().addSource(SourceKind::google, "");
    f.secrets->set("token-value", signedIn.id + ".refresh");
    const Source signedOut = f.model->sources().addSource(SourceKind::google, "");
    f.model->sources().addSource(SourceKind::monday, "");
    f.model->sources().registerConnectors();
    EXPECT_NE(f.model->services().engine().connector("local"), nullptr);
    EXPECT_NE(f.model->services().engine().connector(signedIn.id), nullptr);
    EXPECT_EQ(f.model->services().engine().connector(signedOut.id), nullptr); // no refresh token: not synced
    for (const Source& source : f.store().sources()) {
        if (source.kind == SourceKind::monday) {
            EXPECT_EQ(f.model->services().engine().connector(source.id), nullptr); // no token stored
        }
    }
}
