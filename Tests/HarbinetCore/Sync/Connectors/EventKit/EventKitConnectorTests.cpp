// The Apple Calendar connector over an in-memory calendar store: the mapping both ways (external
// ids, all-day days, rules, alarms, colours, read-only calendars), the pull window, finding the
// item a stored event came from, and access denied.
#include "Support/TestTimes.h"
#include "Sync/Connectors/EventKit/EventKitConnector.h"
#include "Sync/Connectors/EventKit/MemorySystemEventStore.h"
#include "Sync/Connectors/EventKit/UnavailableSystemEventStore.h"
#include "Sync/Contract/SyncError.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Status = SystemEventStore::AuthorizationStatus;
using Availability = SystemEvent::Availability;
using Rule = SystemRecurrenceRule;

using test::utc;

// UTC+1 all year (the POSIX sign of Etc zones is inverted), so local and UTC days differ.
Calendar plusOne() {
    return *Calendar::named("Etc/GMT-1");
}

// Builds one occurrence as the store would hand it out. The two identifiers differ on purpose
// ("E-S1" against "S1"), so a test can tell which one the connector used. Calling it twice with
// the same item and different starts makes two occurrences of one series.
SystemEvent occurrence(std::string item, Instant start, Instant end, std::string calendar = "work") {
    SystemEvent e;
    e.eventIdentifier = "E-" + item;
    e.calendarItemIdentifier = item;
    e.calendarIdentifier = std::move(calendar);
    e.title = "Meeting " + item;
    e.start = start;
    e.end = end;
    // Records the original start. Tests that move an event later change its start alone, and this
    // date is what still identifies the occurrence.
    e.occurrenceDate = start;
    return e;
}

// The remote id is what has to match a calendar of the store; a name the store lacks, such as
// "gone", stands for a calendar removed since it was chosen.
SourceCalendar included(const std::string& remoteId) {
    return SourceCalendar{"mac|" + remoteId, "mac", remoteId, remoteId, std::nullopt, true, false};
}

// Runs the operation and hands back the SyncError it threw so that it can be compared by value.
// Exceptions of other types pass through and fail the test.
template <typename Operation> SyncError errorOf(Operation&& operation) {
    try {
        operation();
    } catch (const SyncError& e) {
        return e;
    }
    // A non-fatal failure is needed because this function returns a value; the placeholder
    // returned next lets the caller run on.
    ADD_FAILURE() << "no SyncError";
    return SyncError::server("<none>");
}

// Gives every test its own store with a writable default calendar and a read-only one that has
// neither account nor colour. Connectors are made anew on each call, so whatever one push leaves
// for the next operation has to live in the shared store or in the event itself.
struct Fixture : ::testing::Test {
    Fixture() {
        store->addCalendar({"work", "Work", "iCloud", {0.0, 0.5, 1.0}, true});
        store->addCalendar({"holidays", "Holidays", std::nullopt, {}, false});
        store->setDefaultCalendar("work");
    }
    // The clock reads the fixture's time at the moment it is called, so the connector must not
    // outlive the fixture.
    EventKitConnector connector(bool canWrite = true) {
        return EventKitConnector(canWrite, store,
                                 ConnectorEnvironment{.clock = [this] { return now; }, .zone = plusOne()});
    }
    // What a pull maps the store's occurrences to, by external id.
    std::vector<CalendarEvent> pulled() {
        // Keeps the order of the pull, which is by start. That is why tests can take [1] for the
        // second occurrence of a series.
        std::vector<CalendarEvent> events;
        for (auto& change : connector().pull({}, {included("work")}).changes) {
            events.push_back(change.event);
        }
        return events;
    }

    std::shared_ptr<MemorySystemEventStore> store = std::make_shared<MemorySystemEventStore>(plusOne());
    // The pull window hangs on this moment: two months back and fourteen months ahead, counted in
    // local days. Changing it shifts the boundaries that the pull tests spell out.
    Instant now = utc(2024, 3, 15, 10);
};

// ---- Mapping from the store ----------------------------------------------------------------

TEST(EventKitMapTest, ExternalIdIsTheEventIdentifierAndTheOccurrenceInWholeSeconds) {
    // The id joins the event identifier, or the item identifier when there is none, with the
    // occurrence's Unix seconds. The start differs from the occurrence date in the first two rows,
    // which proves that the occurrence date is preferred.
    struct Case {
        std::optional<std::string> eventIdentifier;
        std::optional<Instant> occurrenceDate;
        Instant start;
        std::string expected;
    };
    // In the first row 999 ms are dropped, giving 1715850000. For times before 1970 the direction
    // of rounding matters: -1500 ms becomes -1, where rounding down would give -2 and so a
    // different id for the same event.
    const Case cases[] = {
        {"EV1", utc(2024, 5, 16, 9) + 999ms, utc(2024, 5, 20), "EV1|1715850000"},
        {std::nullopt, utc(2024, 5, 16, 9), utc(2024, 5, 20), "ITEM|1715850000"}, // no event identifier
        {"EV1", std::nullopt, utc(2024, 3, 15, 8, 30), "EV1|1710491400"},         // no occurrence: the start
        {"EV1", instantFromMillis(-1500), utc(2024, 1, 1), "EV1|-1"},             // truncated toward zero
    };
    for (const auto& c : cases) {
        SystemEvent e;
        e.eventIdentifier = c.eventIdentifier;
        e.calendarItemIdentifier = "ITEM";
        e.occurrenceDate = c.occurrenceDate;
        e.start = c.start;
        EXPECT_EQ(EventKitConnector::externalId(e), c.expected);
    }
}

TEST(EventKitMapTest, TimedEventKeepsItsTimesZoneAndIdentity) {
    // Location, alarms and rules are left unset to show their mapped defaults: an empty location,
    // -1 for no alarm and an empty rule.
    SystemEvent e = occurrence("S1", utc(2024, 5, 16, 9), utc(2024, 5, 16, 10));
    e.notes = "Agenda";
    e.timeZone = "Europe/Berlin";
    e.availability = Availability::tentative;
    // Earlier than the event, so the stamps taken from this value cannot be mistaken for the
    // event's own times.
    const Instant now = utc(2024, 5, 1);
    const CalendarEvent mapped = EventKitConnector::map(e, plusOne(), now);

    EXPECT_EQ(mapped.subject, "Meeting S1");
    EXPECT_EQ(mapped.note, "Agenda");
    EXPECT_EQ(mapped.location, "");
    EXPECT_FALSE(mapped.autoid);
    EXPECT_FALSE(mapped.allDay);
    EXPECT_EQ(mapped.start, utc(2024, 5, 16, 9));
    EXPECT_EQ(mapped.end, utc(2024, 5, 16, 10));
    EXPECT_EQ(mapped.alarmMins, -1);
    EXPECT_EQ(mapped.rrule, "");
    EXPECT_EQ(mapped.eventTZ, "Europe/Berlin");
    EXPECT_EQ(mapped.busyStatus, 1);
    EXPECT_EQ(mapped.externalId, "E-S1|1715850000");
    // The series id is the bare item identifier, without the "E-" of the external id; it is what
    // later finds the item again.
    EXPECT_EQ(mapped.seriesId, "S1");
    EXPECT_EQ(mapped.calendarRemoteId, "work");
    EXPECT_EQ(mapped.originalInstanceDate, utc(2024, 5, 16, 9));
    EXPECT_EQ(mapped.sourceId, "local");
    EXPECT_EQ(mapped.modifiedPC, now);
    EXPECT_EQ(mapped.createDate, now);
    EXPECT_FALSE(mapped.dirty);
}

// The days are read in the given zone, not in UTC: the start at 30 April 23:00 UTC has to give 1
// May.
TEST(EventKitMapTest, AllDayEventsBecomeTheirLocalDaysAtNoonUTC) {
    struct Case {
        Instant start, end;
        DayKey first, last;
    };
    // Local midnight of 1 May in UTC+1 is 30 April 23:00 UTC.
    const Case cases[] = {
        {utc(2024, 4, 30, 23), utc(2024, 5, 1, 23), DayKey{20240501},
         DayKey{20240501}}, // to the next midnight
        {utc(2024, 4, 30, 23), utc(2024, 5, 3, 23), DayKey{20240501}, DayKey{20240503}}, // 1 to 3 May
        {utc(2024, 4, 30, 23), utc(2024, 5, 3, 22, 59, 59), DayKey{20240501},
         DayKey{20240503}},                                                               // end of 3 May
        {utc(2024, 4, 30, 23), utc(2024, 4, 30, 23), DayKey{20240501}, DayKey{20240501}}, // no length
    };
    // The end counts as exclusive when it falls on midnight. 3 May 23:00 UTC is 4 May 00:00 local,
    // yet the last day is 3 May, the same as for an end one second earlier. An event without
    // length still covers its one day, so the last day does not slip before the first.
    for (const auto& c : cases) {
        SystemEvent e = occurrence("A", c.start, c.end);
        e.allDay = true;
        const auto mapped = EventKitConnector::map(e, plusOne(), utc(2024, 1, 1));
        EXPECT_TRUE(mapped.allDay);
        EXPECT_EQ(mapped.start, c.first.noonUTC());
        EXPECT_EQ(mapped.end, c.last.noonUTC());
    }
}

// Offsets are seconds from the start, negative before it. A timed event gives minutes before the
// start, with alarms after the start held at 0. An all-day event gives the minute of the day and
// loses which day it was: -54000 s is -900 minutes, and adding 1440 gives 540. -1 means no alarm,
// as 0 is a real value.
TEST(EventKitMapTest, FirstAlarmBecomesMinutesBeforeOrTheMinuteOfTheDay) {
    struct Case {
        bool allDay;
        std::vector<double> offsets;
        int expected;
    };
    const Case cases[] = {
        {false, {}, -1},        {false, {-600, -60}, 10}, // the first alarm counts
        {false, {-659}, 10},                              // truncated toward zero
        {false, {0}, 0},        {false, {300}, 0},        // after the start
        {true, {}, -1},         {true, {-54000}, 540},    // 15 hours before the day: 09:00 the day before
        {true, {32400}, 540},                             // 09:00 on the day
        {true, {-90000}, 1380},                           // 25 hours before: 23:00, two days before
        {true, {0}, 0},         {true, {-86400}, 0},      // midnight a day before
    };
    for (const auto& c : cases) {
        SystemEvent e = occurrence("A", utc(2024, 5, 16, 9), utc(2024, 5, 16, 10));
        e.allDay = c.allDay;
        for (double offset : c.offsets) {
            e.alarms.push_back({offset});
        }
        // The extra output substitutes 0.0 for an empty list, since front() may not be called on
        // one.
        EXPECT_EQ(EventKitConnector::map(e, Calendar::utc(), utc(2024, 1, 1)).alarmMins, c.expected)
            << c.allDay << " " << (c.offsets.empty() ? 0.0 : c.offsets.front());
    }
}

// The mapping is not one to one: a calendar that does not support availability reads as 2, the
// same as busy.
TEST(EventKitMapTest, AvailabilityBecomesBusyStatus) {
    const std::pair<Availability, int> cases[] = {
        {Availability::free, 0},        {Availability::tentative, 1},    {Availability::busy, 2},
        {Availability::unavailable, 3}, {Availability::notSupported, 2},
    };
    for (const auto& [availability, expected] : cases) {
        SystemEvent e = occurrence("A", utc(2024, 5, 16, 9), utc(2024, 5, 16, 10));
        e.availability = availability;
        EXPECT_EQ(EventKitConnector::map(e, Calendar::utc(), utc(2024, 1, 1)).busyStatus, expected);
    }
}

// ---- Rules to the store -----------------------------------------------------------------------

TEST(EventKitRuleTest, RulesBecomeTheStoresRules) {
    using Day = Rule::DayOfWeek;
    struct Case {
        const char* rrule;
        Rule expected;
    };
    // Sets just the two fields and leaves the rest at their defaults. As whole rules are compared,
    // a field the connector fills without cause also fails the test.
    const auto rule = [](RRule::Frequency frequency, std::int64_t interval) {
        Rule r;
        r.frequency = frequency;
        r.interval = interval;
        return r;
    };
    std::vector<Case> cases;
    {
        // Weekdays count from Sunday as 1, so Monday is 2 and Wednesday 4. The second number is
        // the week within the period, with 0 for no particular week.
        Rule r = rule(RRule::Frequency::weekly, 2);
        r.daysOfTheWeek = std::vector<Day>{{2, 0}, {4, 0}};
        cases.push_back({"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE", r});
    }
    {
        Rule r = rule(RRule::Frequency::monthly, 1);
        // The ordinal of "-1FR" travels with the day itself: Friday is 6, and -1 is the last one
        // of the month.
        r.daysOfTheWeek = std::vector<Day>{{6, -1}};
        cases.push_back({"FREQ=MONTHLY;BYDAY=-1FR", r});
    }
    {
        // BYSETPOS picks from the combined set of days, so it is kept apart from the week numbers.
        // In May 2024 the Mondays and Tuesdays begin with the 6th and 7th, and position 2 is the
        // 7th.
        Rule r = rule(RRule::Frequency::monthly, 1);
        r.daysOfTheWeek = std::vector<Day>{{2, 0}, {3, 0}};
        r.setPositions = std::vector<std::int64_t>{2};
        cases.push_back({"FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=2", r});
    }
    {
        // COUNT wins over UNTIL.
        Rule r = rule(RRule::Frequency::yearly, 1);
        r.daysOfTheMonth = std::vector<int>{15};
        r.monthsOfTheYear = std::vector<int>{3};
        // An end holds either a count or a date; here the date stays empty although the text has
        // an UNTIL.
        r.end = Rule::End{10, std::nullopt};
        cases.push_back({"FREQ=YEARLY;COUNT=10;BYMONTHDAY=15;BYMONTH=3;UNTIL=20250101", r});
    }
    {
        // A date-only UNTIL ends at 23:59:59 of that day in the user's zone (UTC+1).
        Rule r = rule(RRule::Frequency::daily, 1);
        r.end = Rule::End{std::nullopt, utc(2024, 12, 31, 22, 59, 59)};
        cases.push_back({"FREQ=DAILY;UNTIL=20241231", r});
    }
    {
        Rule r = rule(RRule::Frequency::daily, 1);
        // An UNTIL with a time and a "Z" is already an exact instant and is taken over without a
        // shift for the zone.
        r.end = Rule::End{std::nullopt, utc(2024, 12, 31, 10)};
        cases.push_back({"FREQ=DAILY;UNTIL=20241231T100000Z", r});
    }
    // BYYEARDAY and WKST are not carried over.
    cases.push_back({"FREQ=YEARLY;BYYEARDAY=100;WKST=SU", rule(RRule::Frequency::yearly, 1)});

    for (const auto& c : cases) {
        const auto parsed = rrule::parse(c.rrule);
        // Has to stop the test on failure, because the parsed rule is dereferenced on the next
        // line.
        ASSERT_TRUE(parsed) << c.rrule;
        EXPECT_EQ(EventKitConnector::ekRule(*parsed, plusOne()), c.expected) << c.rrule;
    }
}

// ---- Access ---------------------------------------------------------------------------------

TEST_F(Fixture, OnlyFullAccessIsAuthorized) {
    // Each row gives the status, then whether it counts as authorized and as denied. Not
    // determined and write-only are neither: access is missing, but the answer was not a refusal.
    const std::tuple<Status, bool, bool> cases[] = {
        {Status::notDetermined, false, false}, {Status::restricted, false, true},
        {Status::denied, false, true},         {Status::fullAccess, true, false},
        {Status::writeOnly, false, false},
    };
    for (const auto& [status, authorized, denied] : cases) {
        store->setAuthorizationStatus(status);
        auto c = connector();
        EXPECT_EQ(c.authorized(), authorized) << static_cast<int>(status);
        EXPECT_EQ(c.denied(), denied) << static_cast<int>(status);
        // Both reads must throw without full access, even where denied() is false. An empty result
        // instead would look like a complete pull that found no events.
        if (!authorized) {
            const auto expected = SyncError::accessDenied(EventKitConnector::accessDeniedText);
            EXPECT_EQ(errorOf([&] { c.listCalendars(); }), expected);
            EXPECT_EQ(errorOf([&] { c.pull({}, {included("work")}); }), expected);
        }
    }
}

TEST_F(Fixture, RequestAccessReportsTheAnswerOrTheSystemsError) {
    store->setAuthorizationStatus(Status::notDetermined);
    store->answerAccessRequests(true);
    // The same connector serves the whole test, so authorized() and denied() must follow the
    // store's current status and not one remembered from construction.
    auto c = connector();
    EXPECT_TRUE(c.requestAccess());
    EXPECT_TRUE(c.authorized());

    store->answerAccessRequests(false);
    EXPECT_FALSE(c.requestAccess());
    EXPECT_TRUE(c.denied());

    // A request that could not be carried out is no answer: it has to surface as an exception, not
    // as false, which stands for a refusal.
    store->failAccessRequests("The request timed out.");
    EXPECT_THROW(c.requestAccess(), std::runtime_error);
}

TEST(EventKitAccessTest, WithoutASystemCalendarTheConnectorAsksForAccess) {
    EventKitConnector c(true, std::make_shared<UnavailableSystemEventStore>());
    EXPECT_TRUE(c.denied());
    EXPECT_FALSE(c.requestAccess());
    // No calendars are passed, so the access check has to come before the shortcut for an empty
    // selection, which would return an empty result.
    const auto error = errorOf([&] { c.pull({}, {}); });
    EXPECT_EQ(error.kind(), SyncError::Kind::accessDenied);
    EXPECT_EQ(error.errorDescription(),
              "Allow Harbinet to use your calendars in System Settings → Privacy & Security → Calendars.");
}

// ---- Calendars and pull -------------------------------------------------------------------------

TEST_F(Fixture, CalendarsCarryTheirAccountColourAndWriteAccess) {
    // Two components do not give red, green and blue, so no colour is reported. In the next
    // calendar the values are held within 0 to 1 first: 1.2 gives FF and -0.1 gives 00.
    store->addCalendar({"grey", "Grey", "Local", {0.5, 1.0}, true});                 // white and alpha only
    store->addCalendar({"wide", "Wide", std::nullopt, {1.2, -0.1, 0.5, 1.0}, true}); // extended range
    // Colours are packed as alpha, red, green, blue, with alpha FF. The account is added in
    // brackets when there is one. Of the two flags, the first is set for the calendar that refuses
    // writes and the second for the default calendar.
    const std::vector<RemoteCalendar> expected{
        {"work", "Work (iCloud)", 0xFF007FFFu, false, true}, // 0.5 x 255 = 127.5 truncates to 0x7F
        {"holidays", "Holidays", std::nullopt, true, false},
        {"grey", "Grey (Local)", std::nullopt, false, false},
        {"wide", "Wide", 0xFFFF007Fu, false, false},
    };
    EXPECT_EQ(connector().listCalendars(), expected);
}

TEST_F(Fixture, PullReadsTheWindowInYearChunksAndTakesEachOccurrenceOnce) {
    // Made on 15 March in UTC+1: from 15 January 00:00 to 15 May of the next year 00:00, local.
    const Instant windowStart = utc(2024, 1, 14, 23);
    // One year after the start of the window. Local midnight of 15 January in UTC+1 is 23:00 UTC
    // on the 14th.
    const Instant chunkBoundary = utc(2025, 1, 14, 23);
    const Instant windowEnd = utc(2025, 5, 14, 23);

    store->add(occurrence("before", utc(2024, 1, 10), utc(2024, 1, 20)));        // reaches into the window
    // Runs from 14 January 21:00 to 15 January 09:00 UTC, so both queries return it; without
    // removing duplicates it would appear twice in the changes.
    store->add(occurrence("boundary", chunkBoundary - 2h, chunkBoundary + 10h)); // in both chunks
    store->add(occurrence("later", utc(2025, 3, 1, 9), utc(2025, 3, 1, 10)));
    // Lies inside the window but in a calendar that is not asked for, so it must not show up.
    store->add(occurrence("elsewhere", utc(2024, 6, 1, 9), utc(2024, 6, 1, 10), "holidays"));
    SystemEvent weekly1 = occurrence("series", utc(2024, 5, 6, 8), utc(2024, 5, 6, 9));
    SystemEvent weekly2 = occurrence("series", utc(2024, 5, 13, 8), utc(2024, 5, 13, 9));
    weekly1.lastModified = utc(2024, 3, 1);
    store->add(weekly1);
    store->add(weekly2);

    const CalendarConnector::SyncState state{{"k", "v"}};
    // The store has no "gone"; such a calendar is passed over while the others are still read.
    const auto result = connector().pull(state, {included("work"), included("gone")});

    const std::vector<std::pair<Instant, Instant>> chunks{{windowStart, chunkBoundary},
                                                          {chunkBoundary, windowEnd}};
    // The chunks meet exactly at the boundary, leaving no gap in which an event could be missed.
    EXPECT_EQ(store->queries(), chunks);
    std::vector<std::string> ids;
    for (const auto& change : result.changes) {
        ids.push_back(*change.event.externalId);
        // Occurrences arrive already expanded. Each stands as an event of its own, without a
        // parent or a rule, since a rule would repeat it a second time.
        EXPECT_FALSE(change.deleted);
        EXPECT_FALSE(change.parentExternalId);
        EXPECT_EQ(change.event.rrule, "");
    }
    // Sorted by start although the store was filled in another order. The two entries of the
    // series share their prefix and differ in the seconds by 604800, one week.
    const std::vector<std::string> expectedIds{"E-before|1704844800", "E-series|1714982400",
                                               "E-series|1715587200", "E-boundary|1736888400",
                                               "E-later|1740819600"};
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(result.changes[1].event.seriesId, "series");
    EXPECT_EQ(result.changes[2].event.seriesId, "series");
    // The modification time is passed on when the store has one and left empty otherwise; the time
    // of the pull is not put in its place.
    EXPECT_EQ(result.changes[1].modified, utc(2024, 3, 1));
    EXPECT_FALSE(result.changes[2].modified);
    // The state is handed back as it came, because the pull reads the whole window and keeps no
    // marker of its own.
    EXPECT_EQ(result.newState, state);
    EXPECT_TRUE(result.isComplete);
}

TEST_F(Fixture, PullWithNoIncludedCalendarOfTheStoreIsEmptyAndComplete) {
    // This event would turn up if an empty selection of calendars were taken to mean all of them.
    store->add(occurrence("x", utc(2024, 3, 20, 9), utc(2024, 3, 20, 10)));
    const auto result = connector().pull({}, {included("gone")});
    EXPECT_TRUE(result.changes.empty());
    EXPECT_TRUE(result.isComplete);
    EXPECT_TRUE(store->queries().empty());
}

// ---- Push -----------------------------------------------------------------------------------

CalendarEvent localEvent(std::int64_t id, Instant start, Instant end, bool allDay = false) {
    // A changed local row that has not been synced: no calendar, no series id and no external id,
    // which makes a push create it.
    CalendarEvent e("Dentist", start, end, allDay);
    e.autoid = id;
    e.location = "Main St";
    e.note = "Bring card";
    e.dirty = true;
    return e;
}

TEST_F(Fixture, PushWithoutWritePermissionFails) {
    // The connector's own permission is checked for the whole push and throws, unlike a read-only
    // calendar, which yields an error for the one event.
    EXPECT_EQ(errorOf([&] { connector(false).push({localEvent(1, now, now + 1h)}, {}); }),
              SyncError::readOnly());
}

TEST_F(Fixture, NewTimedEventIsCreatedWithItsRuleAlarmAndAvailability) {
    CalendarEvent e = localEvent(7, utc(2024, 5, 6, 8), utc(2024, 5, 6, 9));
    e.calendarRemoteId = "work";
    e.rrule = "FREQ=WEEKLY;BYDAY=MO";
    e.alarmMins = 30;
    e.busyStatus = 3;
    // A row without a local id is skipped and yields no result, as there would be nothing to
    // attach the result to.
    CalendarEvent unsaved = localEvent(0, now, now + 1h);
    unsaved.autoid.reset();

    const auto results = connector().push({e, unsaved}, {});
    ASSERT_EQ(results.size(), 1u);
    // The external id is built from the identifier the store assigned and the start, 6 May 08:00
    // UTC, and goes back under the local id 7.
    EXPECT_EQ(results[0], (PushResult{7, "event-1|1714982400", std::nullopt, false, std::nullopt}));

    const auto stored = store->occurrences();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title, "Dentist");
    EXPECT_EQ(stored[0].location, "Main St");
    EXPECT_EQ(stored[0].notes, "Bring card");
    EXPECT_EQ(stored[0].calendarIdentifier, "work");
    EXPECT_EQ(stored[0].start, utc(2024, 5, 6, 8));
    EXPECT_EQ(stored[0].end, utc(2024, 5, 6, 9));
    // 30 minutes before the start become -1800 seconds, the reverse of the mapping used when
    // reading.
    EXPECT_EQ(stored[0].alarms, std::vector<SystemEvent::Alarm>{{-1800}});
    EXPECT_EQ(stored[0].availability, Availability::unavailable);
    Rule weekly;
    weekly.frequency = RRule::Frequency::weekly;
    weekly.daysOfTheWeek = std::vector<Rule::DayOfWeek>{{2, 0}};
    EXPECT_EQ(stored[0].recurrenceRules, std::vector<Rule>{weekly});
}

TEST_F(Fixture, AllDayEventIsWrittenAsLocalDaysAndReadsBackUnchanged) {
    // 1 to 3 May, stored at noon UTC, with an alarm at 09:00 on the day.
    CalendarEvent e = localEvent(3, DayKey{20240501}.noonUTC(), DayKey{20240503}.noonUTC(), true);
    // For an all-day event this is a minute of the day, so it is written as +32400 seconds after
    // local midnight and not as 540 minutes before it.
    e.alarmMins = 540;
    e.calendarRemoteId = "work";
    connector().push({e}, {});

    const auto stored = store->occurrences();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].allDay);
    EXPECT_EQ(stored[0].start, utc(2024, 4, 30, 23)); // 1 May 00:00 in UTC+1
    EXPECT_EQ(stored[0].alarms, std::vector<SystemEvent::Alarm>{{32400}});

    // Reading back closes the circle: whatever form of end was written has to map to 3 May again,
    // or each sync would lengthen or shorten the event by a day.
    const auto back = pulled();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].start, DayKey{20240501}.noonUTC());
    EXPECT_EQ(back[0].end, DayKey{20240503}.noonUTC());
    EXPECT_EQ(back[0].alarmMins, 540);
}

TEST_F(Fixture, NewEventGoesToTheDefaultCalendarUnlessItsOwnIsKnownAndWritable) {
    struct Case {
        std::optional<std::string> calendar;
        std::optional<std::string> defaultCalendar;
        std::optional<std::string> expectedCalendar; // none: refused as read-only
    };
    // An absent or unknown calendar falls back to the default one. A known read-only calendar does
    // not: the event is refused instead of landing somewhere the user did not choose. A missing or
    // read-only default is refused as well.
    const Case cases[] = {
        {"work", "work", "work"},
        {std::nullopt, "work", "work"},
        {"unknown", "work", "work"},
        {"holidays", "work", std::nullopt}, // known but read-only
        {"unknown", std::nullopt, std::nullopt},
        {std::nullopt, "holidays", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new store for each row, so the count of occurrences starts at zero and the default
        // calendar can be left unset.
        auto fresh = std::make_shared<MemorySystemEventStore>(plusOne());
        fresh->addCalendar({"work", "Work", std::nullopt, {}, true});
        fresh->addCalendar({"holidays", "Holidays", std::nullopt, {}, false});
        fresh->setDefaultCalendar(c.defaultCalendar);
        CalendarEvent e = localEvent(1, now, now + 1h);
        e.calendarRemoteId = c.calendar;
        const auto results =
            EventKitConnector(true, fresh,
                              ConnectorEnvironment{.clock = [this] { return now; }, .zone = plusOne()})
                .push({e}, {});
        ASSERT_EQ(results.size(), 1u);
        if (c.expectedCalendar) {
            ASSERT_EQ(fresh->occurrences().size(), 1u);
            EXPECT_EQ(fresh->occurrences()[0].calendarIdentifier, c.expectedCalendar);
            EXPECT_FALSE(results[0].error);
        } else {
            EXPECT_TRUE(fresh->occurrences().empty());
            // The refusal is reported in the event's result and not thrown, so other events of the
            // same push are not affected.
            EXPECT_EQ(results[0],
                      (PushResult{1, std::nullopt, std::nullopt, false, "That calendar is read-only."}));
        }
    }
}

TEST_F(Fixture, EditOfAnOccurrenceChangesItButNeverTheItemsRecurrence) {
    SystemEvent first = occurrence("series", utc(2024, 5, 6, 8), utc(2024, 5, 6, 9));
    SystemEvent second = occurrence("series", utc(2024, 5, 13, 8), utc(2024, 5, 13, 9));
    Rule weekly;
    weekly.frequency = RRule::Frequency::weekly;
    // Both occurrences carry the rule, as those of a real series would; the test then shows that
    // it survives the edit.
    first.recurrenceRules = second.recurrenceRules = {weekly};
    store->add(first);
    store->add(second);

    CalendarEvent edit = pulled()[1]; // the second occurrence
    edit.autoid = 12;
    edit.subject = "Moved";
    // Only the start and end move. The original instance date keeps 13 May 08:00, by which the
    // occurrence is found, and the returned id still ends in 1715587200 although the event now
    // starts at 09:00.
    edit.start += 1h;
    edit.end += 1h;
    // A rule on an edited occurrence must be ignored, or moving one meeting would rewrite the
    // whole series.
    edit.rrule = "FREQ=DAILY";
    const auto results = connector().push({edit}, {});
    EXPECT_EQ(results,
              (std::vector<PushResult>{{12, "E-series|1715587200", std::nullopt, false, std::nullopt}}));

    const auto stored = store->occurrences();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].title, "Meeting series");
    EXPECT_EQ(stored[1].title, "Moved");
    EXPECT_EQ(stored[1].start, utc(2024, 5, 13, 9));
    EXPECT_EQ(stored[1].recurrenceRules, std::vector<Rule>{weekly});
}

// The etag "series" widens a change from one occurrence to this one and those after it; without it
// an edit touches a single occurrence.
TEST_F(Fixture, SeriesEtagReachesThisAndLaterOccurrences) {
    for (int week = 0; week < 3; ++week) {
        // 168 hours are one week, which gives starts on 6, 13 and 20 May.
        store->add(occurrence("series", utc(2024, 5, 6, 8) + week * 168h, utc(2024, 5, 6, 9) + week * 168h));
    }
    CalendarEvent edit = pulled()[1];
    edit.autoid = 5;
    edit.subject = "Renamed";
    edit.etag = "series";
    connector().push({edit}, {});
    const auto stored = store->occurrences();
    EXPECT_EQ(stored[0].title, "Meeting series");
    EXPECT_EQ(stored[1].title, "Renamed");
    EXPECT_EQ(stored[2].title, "Renamed");

    // Pulled again so that the removal works from the renamed occurrence. Starting at the second
    // of three, it takes two away and leaves the first.
    CalendarEvent removal = pulled()[1];
    removal.autoid = 5;
    removal.deleted = true;
    removal.etag = "series";
    EXPECT_EQ(connector().push({removal}, {}),
              (std::vector<PushResult>{{5, std::nullopt, std::nullopt, true, std::nullopt}}));
    EXPECT_EQ(store->occurrences().size(), 1u);
}

TEST_F(Fixture, DeletionsRemoveTheItemOrConfirmOneAlreadyGone) {
    store->add(occurrence("one", utc(2024, 5, 6, 8), utc(2024, 5, 6, 9)));
    CalendarEvent present = pulled()[0];
    present.autoid = 1;
    present.deleted = true;
    // Both ids are replaced so that neither way of looking up the item can reach the existing one.
    // Finding nothing counts as success, because the event is absent from the calendar as wanted.
    CalendarEvent gone = present;
    gone.autoid = 2;
    gone.seriesId = "missing";
    gone.externalId = "E-missing|1714982400";

    const std::vector<PushResult> expected{{1, std::nullopt, std::nullopt, true, std::nullopt},
                                           {2, std::nullopt, std::nullopt, true, std::nullopt}};
    EXPECT_EQ(connector().push({present, gone}, {}), expected);
    EXPECT_TRUE(store->occurrences().empty());
}

TEST_F(Fixture, RefusedWritesBecomeThatEventsErrorAndTheOthersGoOn) {
    store->add(occurrence("one", utc(2024, 5, 6, 8), utc(2024, 5, 6, 9)));
    CalendarEvent removal = pulled()[0];
    removal.autoid = 1;
    removal.deleted = true;
    // Set after the pull, so the removal has a real item to find and fails at the store itself and
    // not for lack of a match.
    store->failRemovals("The calendar is locked.");
    store->failSaves("Disk full.");
    CalendarEvent fresh = localEvent(2, now, now + 1h);

    // The failed removal is not marked as deleted, and the failed save returns no external id, so
    // neither can be taken for done. The second event is still attempted after the first has
    // failed.
    const std::vector<PushResult> expected{{1, std::nullopt, std::nullopt, false, "The calendar is locked."},
                                           {2, std::nullopt, std::nullopt, false, "Disk full."}};
    EXPECT_EQ(connector().push({removal, fresh}, {}), expected);
    EXPECT_EQ(store->occurrences().size(), 1u);
}

// A row this connector created has an external id but no series id until the next pull; editing
// it twice, or deleting it, before that pull must reach the item it created.
TEST_F(Fixture, EventPushedBeforeTheNextPullIsFoundByItsItemId) {
    CalendarEvent e = localEvent(4, utc(2024, 5, 6, 8), utc(2024, 5, 6, 9));
    e.calendarRemoteId = "work";
    const auto created = connector().push({e}, {});
    ASSERT_EQ(created.size(), 1u);
    // Copies just what a push result offers. The assertion below guards the point of the test:
    // with a series id present, the lookup would take the ordinary path.
    e.externalId = created[0].externalId;
    ASSERT_FALSE(e.seriesId);

    e.subject = "Dentist, later";
    e.start += 2h;
    e.end += 2h;
    const auto edited = connector().push({e}, {});
    // The id keeps the first start in its seconds even though the event moves to 10:00. The row
    // can therefore go on using it, as the deletion below does.
    EXPECT_EQ(edited[0].externalId, created[0].externalId);
    auto stored = store->occurrences();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title, "Dentist, later");
    EXPECT_EQ(stored[0].start, utc(2024, 5, 6, 10));

    e.deleted = true;
    EXPECT_TRUE(connector().push({e}, {})[0].deleted);
    EXPECT_TRUE(store->occurrences().empty());
}

TEST_F(Fixture, FindMatchesTheOccurrenceWithinASecondOrFallsBackToTheItem) {
    store->add(occurrence("series", utc(2024, 5, 6, 8), utc(2024, 5, 6, 9)));
    store->add(occurrence("series", utc(2024, 5, 13, 8), utc(2024, 5, 13, 9)));
    store->add(occurrence("other", utc(2024, 5, 13, 8), utc(2024, 5, 13, 9)));
    auto c = connector();

    CalendarEvent stored;
    // With no id of either kind there is nothing to search by, and the result is empty, which a
    // push treats as a new event.
    EXPECT_FALSE(c.find(stored)); // neither series id nor external id

    stored.seriesId = "series";
    // 900 ms off still matches, which allows for stored dates that lost or gained a fraction of a
    // second.
    stored.originalInstanceDate = utc(2024, 5, 13, 8) + 900ms;
    EXPECT_EQ(c.find(stored)->occurrenceDate, utc(2024, 5, 13, 8));

    // The limit is exclusive: a difference of exactly one second no longer matches. The lookup
    // then settles for the item, here represented by its first occurrence on 6 May.
    stored.originalInstanceDate = utc(2024, 5, 13, 8) + 1s; // not within a second: the item itself
    EXPECT_EQ(c.find(stored)->occurrenceDate, utc(2024, 5, 6, 8));

    // The fallback needs an item with that id; when there is none the result is empty, whatever
    // other events the store holds.
    stored.seriesId = "missing";
    EXPECT_FALSE(c.find(stored));
}

} // namespace
} // namespace harbinet
