// Guards the sync engine's runs: the guards that refuse a run, one run per source at a time,
// the progress texts in order, the due rule and back-off on an injected clock, push order and
// errors, and the races of a save during a push and of a source removed during a run.
#include "Records/TextLimits.h"
#include "Store/CalendarStore.h"
#include "Support/FakeConnector.h"
#include "Support/RawSQLite.h"
#include "Support/TempDir.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Engine/SyncEngine.h"

#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <thread>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using test::FakeConnector;

const Instant syncEngineT0 = instantFromMillis(1710496800000LL); // 15 March 2024 10:00 UTC
// The id is also the first half of stored calendar ids: calendar "A" of this source is kept as
// "g1|A", which the tests below spell out in full.
const std::string syncEngineSid = "g1";

// Each test gets a fresh database file, one enabled source, a fake connector registered for it and
// a clock that moves only through setNow. Results are read from three places: what sync returns,
// what the handlers collected, and what the store holds afterwards.
class EngineFixture : public ::testing::Test {
protected:
    // The engine reads the time through this function instead of the system clock. It takes
    // clockMutex because a run begun with startSync asks from another thread than the one that
    // calls setNow.
    EngineFixture()
        : store(dir.file("harbinet.db")), engine(store, [this] {
              std::lock_guard lock(clockMutex);
              return now;
          }) {
        // The saved state "s0" is the mark to watch: a run that succeeds replaces it with the
        // pull's new state, and a run whose pull fails or is refused must leave it as it is.
        store.saveSource(
            Source(syncEngineSid, SourceKind::google, "Work", "me@example.org", true, 15, {{"token", "s0"}}));
        connector = std::make_shared<FakeConnector>();
        engine.registerConnector(connector, syncEngineSid);
        // Both handlers can be called from a worker thread while the test body reads the results,
        // hence the lock around reports and the atomic counter.
        engine.setHandlers(
            [this](const SyncProgress& p) {
                std::lock_guard lock(reportsMutex);
                reports.push_back(p);
            },
            [this] { ++dataChangedCalls; });
    }

    // The clock stands still between calls, so lastSync and the due times can be compared for
    // equality, to the millisecond, rather than within a tolerance.
    void setNow(Instant t) {
        std::lock_guard lock(clockMutex);
        now = t;
    }

    // Copies under the lock, so it may be called while a run is held in its pull. It keeps text
    // and percent only; the other fields of a report are checked through lastReport.
    std::vector<std::pair<std::string, double>> progressRows() {
        std::lock_guard lock(reportsMutex);
        std::vector<std::pair<std::string, double>> rows;
        for (const auto& r : reports) {
            rows.emplace_back(r.message, r.percent);
        }
        return rows;
    }

    // At least one report must have arrived: back() on an empty vector is undefined. Tests of
    // refused runs use progressRows instead.
    SyncProgress lastReport() {
        std::lock_guard lock(reportsMutex);
        return reports.back();
    }

    // Stores an event with an unsent local change and returns the stored row, whose id() the push
    // results must name. The row has no external id yet, and its modifiedPC lies an hour before
    // syncEngineT0, so an edit stamped syncEngineT0 counts as later.
    CalendarEvent saveDirty(const std::string& subject, std::optional<std::int64_t> parentId = std::nullopt) {
        CalendarEvent e;
        e.subject = subject;
        e.start = syncEngineT0;
        e.end = syncEngineT0 + 1h;
        e.sourceId = syncEngineSid;
        e.dirty = true;
        e.parentId = parentId;
        e.modifiedPC = syncEngineT0 - 1h;
        return store.save(e);
    }

    // Builds the answer of a pull that succeeded. With the changes left out and no dirty rows in
    // the store, the run ends well but sync returns false, since no data changed.
    static PullResult pullWithState(std::map<std::string, std::string> state,
                                    std::vector<RemoteEvent> changes = {}) {
        PullResult result;
        result.newState = std::move(state);
        result.changes = std::move(changes);
        return result;
    }

    // Builds one pulled change with the given id. An empty id is allowed on purpose; the test of
    // skipped changes depends on it.
    static RemoteEvent remote(const std::string& externalId, const std::string& subject) {
        RemoteEvent r;
        r.event.subject = subject;
        r.event.start = syncEngineT0;
        r.event.end = syncEngineT0 + 1h;
        r.event.externalId = externalId;
        r.modified = syncEngineT0;
        return r;
    }

    // The order of these members matters, as they are constructed from top to bottom: the
    // directory must exist before the store opens its file there, and the store, the clock's mutex
    // and its time before the engine that is given all three.
    test::TempDir dir;
    CalendarStore store;
    std::mutex clockMutex;
    Instant now = syncEngineT0;
    SyncEngine engine;
    std::shared_ptr<FakeConnector> connector;
    std::mutex reportsMutex;
    std::vector<SyncProgress> reports;
    std::atomic<int> dataChangedCalls{0};
};

// The rows expected when no event is dirty. With dirty rows a fifth one, "Sending changes…" at 70,
// comes between "Saving…" and "Last synced".
const std::vector<std::pair<std::string, double>> successfulRunWithoutPush{
    {"Synchronizing\u2026", 0}, {"Reading changes\u2026", 15}, {"Saving\u2026", 55}, {"Last synced", 100}};

// ---- Guards --------------------------------------------------------------------------------

TEST_F(EngineFixture, RefusedRunsReportNothing) {
    engine.registerConnector(connector, "nobody"); // a connector for a source that is not stored
    store.saveSource(Source("off", SourceKind::google, "Off", "", false, 15));
    engine.registerConnector(connector, "off");
    // Three different grounds for refusal: no connector is registered, a connector has no stored
    // source, and the stored source is switched off.
    for (const std::string id : {"unregistered", "nobody", "off"}) {
        EXPECT_FALSE(engine.sync(id)) << id;
    }
    // Not even the opening "Synchronizing…" may appear, or a listener would show a run that has no
    // end. The empty call list shows that the refusal comes before the calendars are asked for.
    EXPECT_TRUE(progressRows().empty());
    EXPECT_TRUE(connector->calls().empty());
}

TEST_F(EngineFixture, SecondRequestWhileARunIsUnderWayIsRefused) {
    // The first promise tells the test that the pull has begun, the second holds the pull until
    // the test lets go. A promise can be set once, so an unexpected second pull would throw
    // instead of passing unnoticed.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    connector->onPull([&](const auto& state, const auto&) {
        entered.set_value();
        released.wait();
        return pullWithState(state);
    });
    std::promise<bool> firstResult;
    engine.startSync(syncEngineSid, [&](bool changed) { firstResult.set_value(changed); });
    // From here on the run is stuck inside the pull and can report nothing more, so the count of
    // reports taken below can change only through the second request.
    entered.get_future().wait();

    EXPECT_TRUE(engine.isRunning(syncEngineSid));
    const auto reportsBefore = progressRows().size();
    EXPECT_FALSE(engine.sync(syncEngineSid));
    EXPECT_EQ(progressRows().size(), reportsBefore); // the refused request reported nothing

    release.set_value();
    // False because the pull brought back the same state and no changes. The next check follows at
    // once, so the engine has to mark the run as ended before it calls the completion function.
    EXPECT_FALSE(firstResult.get_future().get());
    EXPECT_FALSE(engine.isRunning(syncEngineSid));
    EXPECT_EQ(connector->pulls().size(), 1u);
}

TEST_F(EngineFixture, WaitingUntilIdleReturnsOnlyWhenTheRunUnderWayHasEnded) {
    engine.waitUntilIdle(syncEngineSid); // no run: returns at once
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    connector->onPull([&](const auto& state, const auto&) {
        entered.set_value();
        released.wait();
        return pullWithState(state);
    });
    engine.startSync(syncEngineSid);
    entered.get_future().wait();

    // Set after waitUntilIdle returns, so it shows from outside whether the waiter is still
    // blocked.
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        engine.waitUntilIdle(syncEngineSid);
        waited = true;
    });
    engine.waitUntilIdle("other"); // another source's run is not waited for
    // Gives a waiter that returns too early time to show it. The pause can't make a correct engine
    // fail on a slow machine, because the pull stays held until release is set.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(waited);

    // The pull must be released before the join; the other way round the waiter would wait for the
    // run and the test for the waiter, without end.
    release.set_value();
    waiter.join();
    EXPECT_TRUE(waited);
    EXPECT_FALSE(engine.isRunning(syncEngineSid));
}

// ---- A run ---------------------------------------------------------------------------------

TEST_F(EngineFixture, SuccessfulRunReportsInOrderAndSavesTheNewState) {
    connector->setCalendars({RemoteCalendar{"A", "Alpha", 0xFF112233u, true, true},
                             RemoteCalendar{"B", "Beta", std::nullopt, false, false}});
    connector->setPullResult(pullWithState({{"token", "s1"}}, {remote("X1", "Remote")}));
    // Moves the clock away from the fixture's start, so the lastSync of 10:05 checked below must
    // have been read from the clock by this run.
    setNow(syncEngineT0 + 5min);

    EXPECT_TRUE(engine.sync(syncEngineSid));
    EXPECT_EQ(progressRows(), successfulRunWithoutPush);
    EXPECT_EQ(lastReport(), (SyncProgress{syncEngineSid, false, 100, "Last synced", std::nullopt}));
    EXPECT_EQ(dataChangedCalls, 1);

    // The pull saw the saved state and the included calendars, as the store lists them.
    const auto pulls = connector->pulls();
    ASSERT_EQ(pulls.size(), 1u);
    // The pull is given the old token, "s0", although its answer carries "s1"; the new one is
    // stored for the next run.
    EXPECT_EQ(pulls[0].state, (std::map<std::string, std::string>{{"token", "s0"}}));
    ASSERT_EQ(pulls[0].included.size(), 2u);
    // The stored id joins source id and remote id with a bar, "g1" and "A" giving "g1|A". Both
    // calendars were unknown before this run and both are in the list, so a newly listed calendar
    // starts out included.
    EXPECT_EQ(pulls[0].included[0],
              (SourceCalendar{"g1|A", syncEngineSid, "A", "Alpha", 0xFF112233u, true, true}));
    EXPECT_EQ(pulls[0].included[1].id, "g1|B");

    const auto source = store.source(syncEngineSid);
    EXPECT_EQ(source->syncState, (std::map<std::string, std::string>{{"token", "s1"}}));
    EXPECT_EQ(source->lastSync, syncEngineT0 + 5min);
    EXPECT_EQ(source->lastError, std::nullopt);
}

TEST_F(EngineFixture, ExcludedCalendarIsNotPulled) {
    connector->setCalendars({RemoteCalendar{"A", "Alpha", std::nullopt, false, true}});
    engine.sync(syncEngineSid);
    // The choice is made between two runs. The second run lists calendar A again and must not set
    // it back to included while it refreshes the list.
    store.setCalendarIncluded("g1|A", false);
    engine.sync(syncEngineSid);
    // The pull still takes place, with an empty list of calendars; excluding the last one does not
    // cancel the run.
    EXPECT_TRUE(connector->pulls().back().included.empty());
}

TEST_F(EngineFixture, LocalKindIsNeverAskedForCalendars) {
    store.saveSource(Source("local", SourceKind::local, "On My Computer", "", true, 0));
    // The stored calendar "x" and the connector's "y" differ on purpose: if the engine asked this
    // connector for its calendars, "Kept" would give way to "Other" and the checks below would
    // show it.
    store.setCalendars({SourceCalendar{"local|x", "local", "x", "Kept", std::nullopt, true, false}}, "local");
    auto local = std::make_shared<FakeConnector>(SourceKind::local);
    local->setCalendars({RemoteCalendar{"y", "Other", std::nullopt, false, false}});
    engine.registerConnector(local, "local");
    engine.sync("local");
    EXPECT_EQ(local->calls(), std::vector<std::string>{"pull"});
    ASSERT_EQ(store.calendars("local").size(), 1u);
    EXPECT_EQ(store.calendars("local")[0].name, "Kept");
}

TEST_F(EngineFixture, ChangesWithoutAnIdAreSkippedAndCountedInTheSyncLog) {
    // The engine's lines go to the logger named "sync" while one is registered.
    std::ostringstream log;
    spdlog::register_logger(
        std::make_shared<spdlog::logger>("sync", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
    // The logger sits in spdlog's global registry and writes to a local stream. Dropping it in a
    // destructor covers an ASSERT that leaves the test early, too. It is declared after the stream
    // and so runs before the stream is gone; a logger left behind would also make the next
    // registration of "sync" throw.
    struct DropLogger {
        ~DropLogger() { spdlog::drop("sync"); }
    } dropLogger;

    // Services that turn a missing id into "" would otherwise collapse every such record into one row.
    RemoteEvent noId = remote("", "No id at all");
    // An id that is absent and one that is an empty string are separate cases for the engine, and
    // both must count as missing.
    noId.event.externalId.reset();
    // This change has no id of its own, and the occurrence it cancels names an empty parent, so
    // there is no row it could apply to.
    RemoteEvent cancelledOfNothing;
    cancelledOfNothing.cancelledInstance = RemoteEvent::CancelledInstance{"", DayKey::from(2024, 3, 15)};
    RemoteEvent deletedWithoutId = remote("", "Gone");
    deletedWithoutId.deleted = true;
    connector->setPullResult(
        pullWithState({{"token", "s1"}}, {remote("", "First"), remote("X1", "Kept"), remote("", "Second"),
                                          noId, cancelledOfNothing, deletedWithoutId}));

    EXPECT_TRUE(engine.sync(syncEngineSid));
    const auto events = store.events(syncEngineSid, true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subject, "Kept");
    EXPECT_EQ(events[0].externalId, "X1");
    // The five are "First", "Second", noId, cancelledOfNothing and deletedWithoutId; of the six
    // changes pulled only X1 is left.
    EXPECT_NE(log.str().find("Sync g1: skipped 5 changes without an id"), std::string::npos) << log.str();
    // Skipped changes don't hold the state back. If "s0" stayed, each later run would start from
    // the same point and meet the same unusable changes again.
    EXPECT_EQ(store.source(syncEngineSid)->syncState, (std::map<std::string, std::string>{{"token", "s1"}}));
}

TEST_F(EngineFixture, PulledTextsAreCutToTheLimitsWhateverTheConnectorMapped) {
    std::ostringstream log;
    spdlog::register_logger(
        std::make_shared<spdlog::logger>("sync", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
    struct DropLogger {
        ~DropLogger() { spdlog::drop("sync"); }
    } dropLogger;

    // Every text of this event is longer than its limit and made of one-byte letters, so a cut at
    // a byte limit must give exactly that many bytes.
    RemoteEvent huge = remote("X1", std::string(10 * 1024 * 1024, 's'));
    huge.event.location = std::string(5000, 'l');
    huge.event.note = std::string(1024 * 1024, 'n');
    huge.event.contacts = std::string(10000, 'c');
    huge.event.activityType = std::string(200, 'a');
    // Goes over two limits at once, the number of categories and the length of a name. The names
    // are all equal, and the count expected below shows that equal names are not merged on an
    // event.
    huge.event.categories = std::vector<std::string>(100, std::string(300, 'k'));
    RemoteEvent normal = remote("X2", "Dentist");
    PullResult pulled = pullWithState({{"token", "s1"}}, {huge, normal});
    // Categories also arrive in a list of their own, apart from those on events, and that path
    // needs the cut as well.
    pulled.categories.push_back(Category{0, std::string(1000, 'k'), "FF0000", 0});
    connector->setPullResult(pulled);

    EXPECT_TRUE(engine.sync(syncEngineSid));
    const auto cut = store.event(syncEngineSid, "X1");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->subject.size(), textLimits::subjectBytes);
    EXPECT_EQ(cut->location.size(), textLimits::locationBytes);
    EXPECT_EQ(cut->note.size(), textLimits::noteBytes);
    EXPECT_EQ(cut->contacts.size(), textLimits::contactsBytes);
    EXPECT_EQ(cut->activityType.size(), textLimits::activityTypeBytes);
    ASSERT_EQ(cut->categories.size(), textLimits::categoriesPerEvent);
    EXPECT_EQ(cut->categories.front().size(), textLimits::categoryNameBytes);
    EXPECT_EQ(store.event(syncEngineSid, "X2")->subject, "Dentist");
    for (const Category& category : store.categories()) {
        EXPECT_LE(category.name.size(), textLimits::categoryNameBytes);
    }
    // Items are counted, not texts: X1 counts once for all its over-long fields and the separate
    // category once, which makes 2. X2 fits and is not counted.
    EXPECT_NE(log.str().find("Sync g1: cut over-long texts of 2 pulled item(s)"), std::string::npos)
        << log.str();
}

TEST_F(EngineFixture, FailedPullKeepsTheStateAndSavesTheError) {
    // Gives the source an earlier successful sync, an hour before the clock's time. Without it the
    // test could not tell a kept lastSync from one that was cleared or set to now.
    store.saveSource(Source(syncEngineSid, SourceKind::google, "Work", "me@example.org", true, 15,
                            {{"token", "s0"}}, syncEngineT0 - 1h, std::nullopt));
    connector->failPull(SyncError::unauthorized("Sign-in expired"));
    EXPECT_FALSE(engine.sync(syncEngineSid));
    EXPECT_EQ(progressRows(),
              (std::vector<std::pair<std::string, double>>{
                  {"Synchronizing\u2026", 0}, {"Reading changes\u2026", 15}, {"Sync failed", 0}}));
    EXPECT_EQ(lastReport(), (SyncProgress{syncEngineSid, false, 0, "Sync failed", "Sign-in expired"}));
    const auto source = store.source(syncEngineSid);
    EXPECT_EQ(source->syncState, (std::map<std::string, std::string>{{"token", "s0"}}));
    EXPECT_EQ(source->lastError, "Sign-in expired");
    EXPECT_EQ(source->lastSync, syncEngineT0 - 1h);
    EXPECT_EQ(dataChangedCalls, 0);
}

TEST_F(EngineFixture, ARunThatFailedOnAWriteLockStillRecordsItsError) {
    // Another program holds the write lock past the merge's busy timeout and the first try to
    // record the failure, then lets go.
    test::RawSQLite other(dir.file("harbinet.db"));
    // Declared after the connection it uses, so that it is destroyed, and thereby joined, first,
    // even if the test leaves early.
    std::jthread release;
    connector->onPull([&](const CalendarConnector::SyncState&, const std::vector<SourceCalendar>&) {
        // IMMEDIATE takes SQLite's write lock at once instead of at the first write. Doing so
        // inside the pull puts the lock between the calendar listing, which is already stored, and
        // the merge, which has to write next.
        other.exec("BEGIN IMMEDIATE");
        release = std::jthread([&other] {
            std::this_thread::sleep_for(7s);
            other.exec("COMMIT");
        });
        return PullResult{};
    });
    EXPECT_FALSE(engine.sync(syncEngineSid));
    release.join();
    const auto source = store.source(syncEngineSid);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->lastError, lastReport().lastError);
    // Needed beside the comparison above, which would also hold if neither the report nor the
    // source had an error.
    EXPECT_TRUE(source->lastError);
}

TEST_F(EngineFixture, FailedCalendarListingFailsTheRun) {
    connector->failListCalendars(SyncError::notSignedIn());
    EXPECT_FALSE(engine.sync(syncEngineSid));
    EXPECT_EQ(lastReport().lastError, "Sign in to sync.");
    // The listing comes first in a run, and its failure ends the run there; pulling with an
    // outdated list of calendars is not tried.
    EXPECT_TRUE(connector->pulls().empty());
}

// ---- Due rule and back-off -----------------------------------------------------------------

// A calendar the service no longer lists (removed or unshared there: Google's calendarList and
// Graph's /me/calendars leave it out) takes its events with it; the user's versions of rows with
// unsent local changes are kept in Restore Deleted. The source says so once, beside a failure of the same run. A list without any calendar
// is not a whole one (an account keeps its own calendar) and removes nothing.
TEST_F(EngineFixture, CalendarsTheServiceNoLongerListsTakeTheirEvents) {
    const RemoteCalendar alpha{"A", "Alpha", std::nullopt, false, true};
    const RemoteCalendar beta{"B", "Beta", std::nullopt, false, false};
    // Each case starts from the same two calendars and three rows, then changes what the service
    // lists. "Both removed" has to list a third calendar, C, because an empty list would count as
    // no answer and remove nothing.
    const struct {
        const char* name;
        std::vector<RemoteCalendar> listedAfter;
        std::optional<SyncError> pullFailure;
        std::vector<std::string> rowsAfter; // "subject|calendar", sorted
        std::optional<std::string> error;
        bool unsentKept = false; // the unsent row went to Restore Deleted
    } cases[] = {
        {.name = "none removed",
         .listedAfter = {alpha, beta},
         .pullFailure = std::nullopt,
         .rowsAfter = {"Alpha one|A", "Beta one|B", "Beta unsent|B"},
         .error = std::nullopt},
        {.name = "one removed",
         .listedAfter = {alpha},
         .pullFailure = std::nullopt,
         .rowsAfter = {"Alpha one|A"},
         .error = "The calendar \u201CBeta\u201D was removed from Google Calendar, and its events with it. Your "
                  "unsent changes to them are in Restore Deleted.",
         .unsentKept = true},
        {.name = "both removed",
         .listedAfter = {RemoteCalendar{"C", "Gamma", std::nullopt, false, false}},
         .pullFailure = std::nullopt,
         .rowsAfter = {},
         .error = "The calendars \u201CAlpha\u201D, \u201CBeta\u201D were removed from Google Calendar, and "
                  "their events with them. Your unsent changes to them are in Restore Deleted.",
         .unsentKept = true},
        // An account always keeps a calendar of its own: an empty list is no list.
        {.name = "an empty listing removes nothing",
         .listedAfter = {},
         .pullFailure = std::nullopt,
         .rowsAfter = {"Alpha one|A", "Beta one|B", "Beta unsent|B"},
         .error = std::nullopt},
        {.name = "removed, then the pull fails",
         .listedAfter = {alpha},
         .pullFailure = SyncError::server("Google events failed (500)."),
         .rowsAfter = {"Alpha one|A"},
         .error = "The calendar \u201CBeta\u201D was removed from Google Calendar, and its events with it. Your "
                  "unsent changes to them are in Restore Deleted. Google events failed (500).",
         .unsentKept = true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A source of its own for each case, "removed-1", "removed-2" and so on, keeps rows,
        // errors and back-off of one case out of the next, though all share one store.
        const std::string sid = "removed-" + std::to_string(++n);
        store.saveSource(Source(sid, SourceKind::google, "Work", "me@example.org", true, 15, {}));
        auto service = std::make_shared<FakeConnector>();
        engine.registerConnector(service, sid);
        service->setCalendars({alpha, beta});
        service->onPull([](const auto&, const auto&) {
            PullResult result = pullWithState({}, {remote("a1", "Alpha one"), remote("b1", "Beta one")});
            result.changes[0].event.calendarRemoteId = "A";
            result.changes[1].event.calendarRemoteId = "B";
            return result;
        });
        ASSERT_TRUE(engine.sync(sid));
        // Saved after the first run, so that run can't send it. It is the row with an unsent
        // change in calendar B, whose fate the cases compare.
        CalendarEvent unsent("Beta unsent", syncEngineT0, syncEngineT0 + 1h, false);
        unsent.sourceId = sid;
        unsent.calendarRemoteId = "B";
        unsent.dirty = true;
        store.save(unsent);
        // An answer without results confirms nothing, so the row stays dirty wherever calendar B
        // is still listed. Otherwise the push would clear the flag and the last check of those
        // cases would fail.
        service->onPush([](const auto&, const auto&) { return std::vector<PushResult>{}; });

        service->setCalendars(c.listedAfter);
        // The pull comes after the listing has been dealt with. In the last case it throws, yet
        // Beta's rows stay removed, and the source's error holds the notice followed by the
        // failure's text.
        service->onPull([&c](const auto&, const auto&) {
            if (c.pullFailure) {
                throw *c.pullFailure;
            }
            return PullResult{};
        });
        engine.sync(sid);
        std::vector<std::string> rows;
        for (const auto& row : store.events(sid)) {
            rows.push_back(row.subject + "|" + row.calendarRemoteId.value_or("-"));
        }
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rowsAfter);
        EXPECT_EQ(store.source(sid)->lastError, c.error);
        if (c.unsentKept) {
            EXPECT_TRUE(store.dirtyEvents(sid).empty());
            const auto kept = store.deletedEvents();
            // The deleted events cover all sources, so the source id must be compared too. The
            // kept copy has no external id: it is not tied to any event at the service.
            EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const CalendarEvent& e) {
                return e.sourceId == sid && e.subject == "Beta unsent" && !e.externalId;
            }));
        } else {
            EXPECT_TRUE(store.dirtyEvents(sid).size() == 1 && store.dirtyEvents(sid)[0].subject == "Beta unsent");
        }

        // Said once: the next run finds nothing more removed.
        service->onPull([](const auto&, const auto&) { return PullResult{}; });
        // This run goes ahead although the last case has just failed and the clock has not moved:
        // back-off is what isDue answers, and sync does not refuse because of it.
        engine.sync(sid);
        EXPECT_EQ(store.source(sid)->lastError, std::nullopt);
    }
}

TEST_F(EngineFixture, BackOffGrowsOneTwoFiveFifteenAndASuccessClearsIt) {
    EXPECT_TRUE(engine.isDue(syncEngineSid, syncEngineT0)); // never failed
    connector->failPull(SyncError::server("Service unavailable"));
    Instant failedAt = syncEngineT0;
    // The failures fall at 10:00, 10:01, 10:03, 10:08 and 10:23, each at the moment the one before
    // stops holding the source back. The second 15 shows that the wait stays there instead of
    // growing further.
    for (const auto minutes : {1min, 2min, 5min, 15min, 15min}) {
        setNow(failedAt);
        engine.sync(syncEngineSid);
        // One millisecond before the end of the wait the source is not due; together with the next
        // check this pins the limit as inclusive.
        EXPECT_FALSE(engine.isDue(syncEngineSid, failedAt + minutes - 1ms)) << minutes.count();
        EXPECT_TRUE(engine.isDue(syncEngineSid, failedAt + minutes))
            << minutes.count(); // due at exactly that time
        failedAt += minutes;
    }
    connector->setPullResult(pullWithState({}));
    setNow(failedAt);
    EXPECT_FALSE(engine.sync(syncEngineSid)); // succeeds without changing data
    EXPECT_EQ(lastReport().message, "Last synced");
    // Asks for a time an hour before the success. A due time left over from the last failure,
    // which is failedAt itself, would still answer no here.
    EXPECT_TRUE(engine.isDue(syncEngineSid, failedAt - 1h));
    // The count starts again at one minute.
    connector->failPull(SyncError::server("Service unavailable"));
    engine.sync(syncEngineSid);
    EXPECT_TRUE(engine.isDue(syncEngineSid, failedAt + 1min));
    EXPECT_FALSE(engine.isDue(syncEngineSid, failedAt + 1min - 1ms));
}

TEST_F(EngineFixture, UnregisterKeepsTheBackOff) {
    connector->failPull(SyncError::server("Down"));
    engine.sync(syncEngineSid);
    engine.unregisterConnector(syncEngineSid);
    EXPECT_EQ(engine.connector(syncEngineSid), nullptr);
    // isDue answers for a source without a connector as well, so taking a connector away and
    // registering it again is no way round the wait.
    EXPECT_FALSE(engine.isDue(syncEngineSid, syncEngineT0));
    EXPECT_FALSE(engine.sync(syncEngineSid));
}

// ---- Push ----------------------------------------------------------------------------------

TEST_F(EngineFixture, PushSendsMastersBeforeExceptions) {
    // A parent id makes this row an exception. It is saved first, so sending in the order of
    // saving would put it ahead of the masters. No row with that id is stored, and the exception
    // is sent all the same.
    saveDirty("X", 424242);
    saveDirty("M");
    saveDirty("S");
    engine.sync(syncEngineSid);
    const auto pushes = connector->pushes();
    // All three rows go out in a single push, so the order to check is the order inside that one
    // list.
    ASSERT_EQ(pushes.size(), 1u);
    std::vector<std::string> order;
    for (const auto& e : pushes[0]) {
        order.push_back(e.subject);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"M", "S", "X"}));
    EXPECT_TRUE(store.dirtyEvents(syncEngineSid).empty());
}

TEST_F(EngineFixture, ClearedDirtyFlagAloneCountsAsAChange) {
    saveDirty("Edited");
    // The pull brings nothing here. The result is true solely because the push cleared the row's
    // dirty flag, which the listeners of the data have to learn.
    EXPECT_TRUE(engine.sync(syncEngineSid));
    EXPECT_EQ(dataChangedCalls, 1);
    EXPECT_EQ(progressRows(), (std::vector<std::pair<std::string, double>>{{"Synchronizing\u2026", 0},
                                                                           {"Reading changes\u2026", 15},
                                                                           {"Saving\u2026", 55},
                                                                           {"Sending changes\u2026", 70},
                                                                           {"Last synced", 100}}));
}

TEST_F(EngineFixture, ReadOnlyConnectorKeepsChangesLocal) {
    auto readOnly = std::make_shared<FakeConnector>(SourceKind::google, false);
    // Registering again under the same id replaces the fixture's connector, so its own call list
    // is the one to look at below.
    engine.registerConnector(readOnly, syncEngineSid);
    saveDirty("Local edit");
    EXPECT_FALSE(engine.sync(syncEngineSid));
    // The fourth report: the step is announced even though this connector is not asked to push.
    // The row stays dirty and the run still ends without an error.
    EXPECT_EQ(progressRows()[3], (std::pair<std::string, double>{"Sending changes\u2026", 70}));
    EXPECT_EQ(lastReport(), (SyncProgress{syncEngineSid, false, 100, "Last synced", std::nullopt}));
    EXPECT_EQ(store.dirtyEvents(syncEngineSid).size(), 1u);
    for (const auto& call : readOnly->calls()) {
        EXPECT_NE(call, "push");
    }
}

TEST_F(EngineFixture, PerEventPushErrorIsShownWithoutBackOff) {
    const auto a = saveDirty("A"), b = saveDirty("B"), c = saveDirty("C");
    // One event accepted and two refused. A's accepted result is why sync returns true, and the
    // two refused rows stay dirty for a later run.
    connector->setPushResults({PushResult{a.id(), "XA", std::nullopt, false, std::nullopt},
                               PushResult{b.id(), std::nullopt, std::nullopt, false, "Event too large"},
                               PushResult{c.id(), std::nullopt, std::nullopt, false, "Second error"}});
    EXPECT_TRUE(engine.sync(syncEngineSid));
    // The run counts as successful and still carries an error. With several refused events the
    // first text is shown, so "Second error" does not appear.
    EXPECT_EQ(lastReport(), (SyncProgress{syncEngineSid, false, 100, "Last synced", "Event too large"}));
    EXPECT_EQ(store.source(syncEngineSid)->lastError, "Event too large");
    EXPECT_TRUE(engine.isDue(syncEngineSid, syncEngineT0));
    EXPECT_EQ(store.dirtyEvents(syncEngineSid).size(), 2u);
}

TEST_F(EngineFixture, ThrowingPushKeepsTheNewStateAndReportsNoDataChange) {
    saveDirty("Unpushed");
    connector->setPullResult(pullWithState({{"token", "s1"}}, {remote("X1", "Pulled")}));
    connector->failPush(SyncError::server("Bad gateway"));
    // False although X1 has been merged: an exception from the push makes the whole run a failed
    // one, unlike an error on a single event, and so it starts the back-off as well.
    EXPECT_FALSE(engine.sync(syncEngineSid));
    EXPECT_TRUE(store.event(syncEngineSid, "X1")); // the merge stays
    // The new state is stored before the push begins, together with the merge it belongs to, so
    // the next run goes on from "s1" rather than reading X1 again.
    EXPECT_EQ(store.source(syncEngineSid)->syncState, (std::map<std::string, std::string>{{"token", "s1"}}));
    EXPECT_EQ(store.source(syncEngineSid)->lastError, "Bad gateway");
    EXPECT_EQ(store.dirtyEvents(syncEngineSid).size(), 1u);
    EXPECT_EQ(dataChangedCalls, 0);
    EXPECT_FALSE(engine.isDue(syncEngineSid, syncEngineT0));
}

// ---- Text that later goes into a header or an address ---------------------------------------

const std::string refusedText = "Google Calendar sent an id, version tag or sync mark that can't be used.";

TEST_F(EngineFixture, APulledIdTagOrMarkWithAControlCharacterIsRefusedAndNothingIsStored) {
    // Each case spoils one text of a pull that is otherwise fine, and the whole pull must be
    // refused for it. The calendar id is given with its length of 3, since a plain literal would
    // end at the NUL and leave a harmless "c".
    const struct {
        const char* what;
        std::function<void(PullResult&)> spoil;
    } cases[] = {
        {"an etag with CR LF", [](PullResult& p) { p.changes[0].event.etag = "\"1\"\r\nX-Injected: 1"; }},
        {"an id with LF", [](PullResult& p) { p.changes[0].event.externalId = "X1\n"; }},
        {"a parent id with CR", [](PullResult& p) { p.changes[0].parentExternalId = "M\r"; }},
        {"a calendar id with NUL",
         [](PullResult& p) { p.changes[0].event.calendarRemoteId = std::string("c\0d", 3); }},
        {"a cancelled occurrence's parent with DEL",
         [](PullResult& p) {
             p.changes[0].cancelledInstance =
                 RemoteEvent::CancelledInstance{"M\x7F", DayKey::from(2024, 3, 15)};
         }},
        {"a sync token with LF", [](PullResult& p) { p.newState["token"] = "s1\n"; }},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that the damage done by one does not reach the next.
        PullResult pulled = pullWithState({{"token", "s1"}}, {remote("X1", "Pulled")});
        c.spoil(pulled);
        connector->setPullResult(pulled);
        EXPECT_FALSE(engine.sync(syncEngineSid)) << c.what;
        const auto source = store.source(syncEngineSid);
        EXPECT_EQ(source->lastError, refusedText) << c.what;
        // The old state has to stay along with the empty store: moving on to "s1" without storing
        // the changes would lose them.
        EXPECT_EQ(source->syncState, (std::map<std::string, std::string>{{"token", "s0"}})) << c.what;
        EXPECT_TRUE(store.events(syncEngineSid, true).empty()) << c.what;
    }
    // A tab or a non-ASCII letter is no control character of a header line.
    connector->setPullResult(pullWithState({{"token", "s1\tx"}}, {remote("X1-\u00e9", "Pulled")}));
    // In UTF-8 the letter é is the two bytes C3 and A9, which are negative where char is signed. A
    // check that only asks for values below 32 would refuse them by mistake.
    EXPECT_TRUE(engine.sync(syncEngineSid));
    EXPECT_EQ(store.source(syncEngineSid)->lastError, std::nullopt);
}

TEST_F(EngineFixture, ACalendarIdWithALineBreakIsRefused) {
    connector->setCalendars({RemoteCalendar{"work\r\n", "Work", std::nullopt, false, false}});
    EXPECT_FALSE(engine.sync(syncEngineSid));
    EXPECT_EQ(store.source(syncEngineSid)->lastError, refusedText);
    // The ids are checked before the list is stored, so no calendar is left behind by the refused
    // run.
    EXPECT_TRUE(store.calendars(syncEngineSid).empty());
}

TEST_F(EngineFixture, APushedEventWhoseAnswerCarriesALineBreakStaysPending) {
    const auto a = saveDirty("A"), b = saveDirty("B"), c = saveDirty("C");
    // A has a usable id with a bad tag, B a bad id, and C is in order. Each answer is judged on
    // its own, unlike a pull, where one bad text refuses everything.
    connector->setPushResults({PushResult{a.id(), "XA", "\"1\"\r\n", false, std::nullopt},
                               PushResult{b.id(), "XB\n", std::nullopt, false, std::nullopt},
                               PushResult{c.id(), "XC", "\"3\"", false, std::nullopt}});
    EXPECT_TRUE(engine.sync(syncEngineSid));
    EXPECT_EQ(store.source(syncEngineSid)->lastError, refusedText);
    for (const auto& id : {a.id(), b.id()}) {
        const auto event = store.event(id);
        ASSERT_TRUE(event);
        EXPECT_TRUE(event->dirty);
        // Holds for A too, whose id "XA" was usable: an answer is taken as a whole or not at all,
        // so no row ends up with an id but without its tag.
        EXPECT_EQ(event->externalId, std::nullopt);
        EXPECT_EQ(event->etag, std::nullopt);
    }
    EXPECT_EQ(store.event(c.id())->etag, "\"3\"");
}

// ---- Races ---------------------------------------------------------------------------------

TEST_F(EngineFixture, SaveDuringThePushIsNotOverwritten) {
    const auto pushed = saveDirty("Draft");
    connector->onPush([&](const std::vector<CalendarEvent>& events, const CalendarConnector::Lookup& lookup) {
        // The user renames the event while it is on its way; the lookup works from any thread.
        auto edited = *std::async(std::launch::async, [&] { return lookup(pushed.id()); }).get();
        edited.subject = "Final";
        edited.modifiedPC = syncEngineT0;
        store.save(edited);
        return std::vector<PushResult>{PushResult{events[0].id(), "X1", "\"1\"", false, std::nullopt}};
    });
    engine.sync(syncEngineSid);
    const auto row = store.event(pushed.id());
    EXPECT_EQ(row->subject, "Final");
    // The service has accepted "Draft", not "Final", so the flag must stay for the next run to
    // send the new subject. The external id is still taken from the answer, which ties the row to
    // the event already created.
    EXPECT_TRUE(row->dirty);
    EXPECT_EQ(row->externalId, "X1");
}

TEST_F(EngineFixture, SourceRemovedDuringTheRunIsNotWrittenBack) {
    connector->onPull([&](const auto&, const auto&) {
        // The source goes after the run has passed its guards and listed the calendars, but before
        // anything pulled is merged; the merge and the saving of the state both have to notice.
        store.deleteSource(syncEngineSid);
        return pullWithState({{"token", "s1"}}, {remote("X1", "Pulled")});
    });
    EXPECT_FALSE(engine.sync(syncEngineSid));
    EXPECT_FALSE(store.source(syncEngineSid));
    EXPECT_TRUE(store.events(syncEngineSid, true).empty());
    EXPECT_TRUE(store.calendars(syncEngineSid).empty());
    // The run ends without either closing text, as there is no source left to report success or
    // failure for.
    for (const auto& [message, percent] : progressRows()) {
        EXPECT_NE(message, "Sync failed");
        EXPECT_NE(message, "Last synced");
    }
    EXPECT_FALSE(engine.isRunning(syncEngineSid));
    EXPECT_TRUE(engine.isDue(syncEngineSid, syncEngineT0)); // not a failure of the source
}

TEST_F(EngineFixture, SettingChangedDuringTheRunIsKept) {
    connector->onPull([&](const auto& state, const auto&) {
        // Changes the stored row while the engine is in the middle of its run. Writing back a copy
        // of the source taken at the start would undo both settings.
        auto source = *store.source(syncEngineSid);
        source.displayName = "Renamed";
        source.enabled = false;
        store.saveSource(source);
        return pullWithState(state);
    });
    engine.sync(syncEngineSid);
    const auto source = store.source(syncEngineSid);
    EXPECT_EQ(source->displayName, "Renamed");
    EXPECT_FALSE(source->enabled);
    // Switching the source off during the run does not stop it: the run finishes and records its
    // time beside the changed settings.
    EXPECT_EQ(source->lastSync, syncEngineT0);
}

TEST_F(EngineFixture, ShutdownWaitsForWorkersAndRefusesNewRuns) {
    std::promise<bool> result;
    engine.startSync(syncEngineSid, [&](bool changed) { result.set_value(changed); });
    engine.shutdown();
    // Waiting for zero seconds only asks whether the result is there. It must be, since shutdown
    // may return only after the worker has made its completion call, which uses a local of this
    // test.
    EXPECT_EQ(result.get_future().wait_for(0s), std::future_status::ready);
    // The source is still stored, enabled and registered, so the refusal comes from the shutdown
    // alone.
    EXPECT_FALSE(engine.sync(syncEngineSid));
    EXPECT_FALSE(engine.isRunning(syncEngineSid));
}

} // namespace
} // namespace harbinet
