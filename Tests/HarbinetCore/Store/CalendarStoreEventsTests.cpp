// The store's event operations: every field round-trips, saving inserts or updates, delete,
// restore and purge cascade as documented, and searches and counts select the right rows.
#include "Store/CalendarStore.h"
#include "Support/StoreFileTest.h"
#include "Util/DayKey.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::string_literals;
using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Short form for a time given in milliseconds since the Unix epoch, the unit the timestamp columns
// hold.
Instant at(std::int64_t ms) {
    return instantFromMillis(ms);
}

// The tests use two ways into one database: store is the code under test, and raw runs SQL
// directly. Checks through raw show what is really stored, which a reader and writer sharing the
// same mistake would hide.
class EventStoreTest : public test::StoreFileTest {
protected:
    // Saves a timed event of 3,600,000 ms, one hour, and returns what save returned. Tests need
    // that copy, since the row id is set there.
    CalendarEvent saved(const std::string& subject, std::int64_t startMs = 1'700'000'000'000,
                        const std::string& sourceId = "local") {
        CalendarEvent e(subject, at(startMs), at(startMs + 3'600'000), false);
        e.sourceId = sourceId;
        return store.save(e);
    }
    // Keeps the order of the query, for tests in which the order is part of the expectation.
    std::vector<std::string> subjects(const std::vector<CalendarEvent>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) {
            out.push_back(e.subject);
        }
        return out;
    }
    // For queries whose order the test does not want to pin down.
    std::vector<std::string> sortedSubjects(const std::vector<CalendarEvent>& events) {
        auto out = subjects(events);
        std::sort(out.begin(), out.end());
        return out;
    }
};

CalendarEvent fullEvent() {
    // The s suffix makes a std::string of the full literal; a plain C string would end at the \0.
    // The milliseconds 123 and 456 show that times are not rounded to seconds.
    CalendarEvent e("Board \xF0\x9F\x93\x88 meeting\0hidden"s, at(1'710'495'000'123), at(1'710'498'600'456),
                    false);
    e.note = "Bring the figures";
    e.location = "Room 4";
    e.categories = {"Work", "Finance"};
    e.alarmMins = 15;
    e.rrule = "FREQ=WEEKLY;BYDAY=FR";
    e.rruleTZ = "Europe/Berlin";
    e.exceptionDates = {"20240322", "20240405"};
    e.customDates = {"20240330"};
    // No row 77 exists. The store keeps the number without requiring the parent to be there.
    e.parentId = 77;
    e.originalInstanceDate = at(1'710'000'000'000);
    e.eventTZ = "Europe/Berlin";
    e.isPrivate = true;
    e.completed = true;
    e.busyStatus = 3;
    // This value is above the largest signed 32-bit integer. It must be stored as the positive
    // 4290845221, not wrapped to a negative number.
    e.colorInt = 0xFFC11A25u;
    e.activityType = "Call";
    e.contacts = "Ann, Bo";
    e.externalId = "ext-1";
    e.sourceId = "google";
    e.calendarRemoteId = "primary";
    e.etag = "\"33\"";
    e.seriesId = "series-9";
    e.modifiedPC = at(1'710'400'000'001);
    e.modifiedHH = at(1'710'300'000'002);
    e.createDate = at(1'700'000'000'003);
    e.deleted = true;
    e.dirty = true;
    return e;
}

TEST_F(EventStoreTest, EveryFieldRoundTrips) {
    const auto e = store.save(fullEvent());
    ASSERT_TRUE(e.autoid);
    // Compares with the copy returned by save, which carries the new id. Whole-event equality
    // covers the fields that the SQL below leaves out, such as note and location.
    EXPECT_EQ(store.event(*e.autoid), e);

    // What the file holds, read past the store's own reader.
    const Rows stored = raw.rows(
        "SELECT qmxcategory, multiCategory, allDay, startTimestampUTC, endTimestampUTC, exceptionDates, "
        "customDates, "
        "private, completed, busyStatus, colorInt, typeof(colorInt), modifiedPC, modifiedHH, createDate, "
        "qmxdeleted, "
        "dirty, length(CAST(subject AS BLOB)), parentId, originalInstanceDate, firstInstanceDate, notify "
        "FROM calendar");
    // The values follow the order of the SELECT. The first category is stored alone as well as in
    // the tab-joined list, and dates are joined with commas. The last two columns have no
    // counterpart set in fullEvent: one stays NULL, the other is 0.
    EXPECT_EQ(stored, (Rows{{"Work",
                             "Work\tFinance",
                             "0",
                             "1710495000123",
                             "1710498600456",
                             "20240322,20240405",
                             "20240330",
                             "1",
                             "1",
                             "3",
                             "4290845221",
                             "integer",
                             "1710400000001",
                             "1710300000002",
                             "1700000000003",
                             "1",
                             "1",
                             "25",
                             "77",
                             "1710000000000",
                             std::nullopt,
                             "0"}}));
}

TEST_F(EventStoreTest, AbsentValuesAreStoredAsNullAndReadBackAsAbsent) {
    CalendarEvent e("plain", at(0), at(0), true);
    e.createDate = at(5);
    e.modifiedPC = at(6);
    const auto stored = store.save(e);
    // Absent optional fields become NULL, but an empty category list becomes an empty text in both
    // category columns.
    EXPECT_EQ(raw.rows("SELECT parentId, originalInstanceDate, colorInt, externalId, calendarRemoteId, etag, "
                       "seriesId, modifiedHH, qmxcategory, multiCategory, allDay FROM calendar"),
              (Rows{{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, "", "", "1"}}));
    EXPECT_EQ(store.event(*stored.autoid), stored);
}

TEST_F(EventStoreTest, DocumentedLossesOnReading) {
    CalendarEvent e("x", at(0), at(0), false);
    // The tab is the separator in the stored list, so "A\tB" comes back as two categories, and the
    // empty entry disappears. Three entries go in and three come out, but not the same ones.
    e.categories = {"A\tB", "", "C"};
    // Reading strips blanks and tabs around a date and drops empty entries.
    e.exceptionDates = {" 20240101\t", "", "20240102"};
    e.parentId = -4;
    // Zero is read differently by field: here it means no date, while for modifiedHH on the next
    // line it remains a real time.
    e.originalInstanceDate = at(0);
    e.modifiedHH = at(0);
    e.externalId = "";
    const auto read = store.event(*store.save(e).autoid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->categories, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(read->exceptionDates, (std::vector<std::string>{"20240101", "20240102"}));
    EXPECT_EQ(read->parentId, std::nullopt);
    EXPECT_EQ(read->originalInstanceDate, std::nullopt);
    EXPECT_EQ(read->modifiedHH, at(0)) << "a modifiedHH of 0 is still a time";
    EXPECT_EQ(read->externalId, "") << "an empty text stays empty";
    EXPECT_EQ(raw.text("SELECT parentId FROM calendar"), "-4") << "the writer keeps what it was given";
}

TEST_F(EventStoreTest, RowsWrittenByOthersReadWithDefaults) {
    // Some columns are set to NULL and others are left out altogether, as another program might
    // write them. The reader has to fill in a default for both.
    raw.exec(
        "INSERT INTO calendar (autoid, qmxcategory, multiCategory, startTimestampUTC, alarmMins, busyStatus, "
        "sourceId, colorInt) VALUES (5, 'C', '', 1000, NULL, NULL, NULL, -1)");
    const auto e = store.event(5);
    ASSERT_TRUE(e);
    // With multiCategory empty, the single category in qmxcategory is used instead.
    EXPECT_EQ(e->categories, std::vector<std::string>{"C"});
    EXPECT_EQ(e->start, at(1000));
    // A missing end reads as the epoch and is not derived from the start, so such an event can end
    // before it begins.
    EXPECT_EQ(e->end, at(0));
    EXPECT_EQ(e->alarmMins, -1);
    EXPECT_EQ(e->busyStatus, 2);
    EXPECT_EQ(e->sourceId, "local");
    // A stored -1 has all its bits set, so cutting it to 32 bits gives 0xFFFFFFFF.
    EXPECT_EQ(e->colorInt, 0xFFFFFFFFu) << "the low 32 bits of the stored integer";
    EXPECT_EQ(e->modifiedPC, at(0));
    EXPECT_EQ(e->createDate, at(0));
    EXPECT_EQ(e->subject, "");
}

TEST_F(EventStoreTest, SaveInsertsOrUpdates) {
    const auto first = saved("first");
    EXPECT_EQ(first.autoid, 1);
    auto changed = first;
    changed.subject = "renamed";
    // A positive id makes save update that row, so the id stays 1 and no second row appears.
    EXPECT_EQ(store.save(changed).autoid, 1);
    EXPECT_EQ(raw.rows("SELECT autoid, subject FROM calendar"), (Rows{{"1", "renamed"}}));

    // Ids of 0 and -5 are not used as row ids. The event gets a fresh one, which is above 1
    // because row 1 is taken.
    for (const std::int64_t id : {0, -5}) {
        CalendarEvent e("new", at(0), at(0), false);
        e.autoid = id;
        EXPECT_GT(*store.save(e).autoid, 1) << "an id below 1 inserts";
    }
    CalendarEvent ghost("ghost", at(0), at(0), false);
    ghost.autoid = 999;
    // The return value does not reveal that nothing was written. A caller holding the id of a
    // purged event gets it back as if it had been saved.
    EXPECT_EQ(store.save(ghost), ghost) << "an update that matches no row returns the event unchanged";
    // One row from the first save and two from the ids below 1; the ghost adds none.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM calendar"), 3);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM calendar WHERE subject = 'ghost'"), 0);
}

TEST_F(EventStoreTest, SaveAllIsAllOrNothing) {
    // The trigger refuses the last of three inserts, so two rows are already in when the error
    // comes. An empty table afterwards therefore proves a rollback and not merely an early stop.
    raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON calendar WHEN NEW.subject = 'third' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<CalendarEvent> events;
    for (const char* subject : {"first", "second", "third"}) {
        events.emplace_back(subject, at(0), at(0), false);
    }
    try {
        store.saveAll(events);
        FAIL() << "the trigger must refuse the third event";
    } catch (const SQLiteError& e) {
        // A result of 0 from rfind with start 0 means that the message begins with this text. The
        // error joins SQLite's own message and the statement; checking just the beginning leaves
        // the rest of the column list free to change.
        EXPECT_EQ(e.message().rfind("refused in INSERT INTO calendar (subject, note,", 0), 0u) << e.message();
    }
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM calendar"), 0);

    events.pop_back();
    const auto stored = store.saveAll(events);
    ASSERT_EQ(stored.size(), 2u);
    // The rolled-back attempt used up no row ids.
    EXPECT_EQ(stored[0].autoid, 1);
    EXPECT_EQ(stored[1].autoid, 2);
    // The events were built without a source and are found under "local", which is therefore the
    // default source.
    EXPECT_EQ(sortedSubjects(store.events("local")), (std::vector<std::string>{"first", "second"}));
}

TEST_F(EventStoreTest, ReadsBySourceExternalIdDirtyAndParent) {
    auto master = saved("master", 1000, "google");
    CalendarEvent child("child", at(2000), at(3000), false);
    child.sourceId = "google";
    child.parentId = master.autoid;
    child.externalId = "ext-child";
    // The child is both dirty and deleted, so the queries below show which of them let deleted
    // rows through.
    child.dirty = true;
    child.deleted = true;
    store.save(child);
    saved("other", 1000, "local");

    // Lookup by external id finds the row even though it is marked deleted.
    EXPECT_EQ(store.event("google", "ext-child")->subject, "child");
    EXPECT_EQ(store.event("google", "nope"), std::nullopt);
    // External ids are looked up within one source, so the same id under another source is no
    // match.
    EXPECT_EQ(store.event("local", "ext-child"), std::nullopt);
    // Deleted rows are left out unless the second argument asks for them. The queries for dirty
    // events and for exceptions below return them without being asked.
    EXPECT_EQ(subjects(store.events("google")), std::vector<std::string>{"master"});
    EXPECT_EQ(sortedSubjects(store.events("google", true)), (std::vector<std::string>{"child", "master"}));
    EXPECT_EQ(subjects(store.dirtyEvents("google")), std::vector<std::string>{"child"});
    EXPECT_EQ(subjects(store.exceptions(*master.autoid)), std::vector<std::string>{"child"});
    EXPECT_EQ(store.event(12345), std::nullopt);
}

TEST_F(EventStoreTest, SoftDeleteAndRestoreCarryDetachedOccurrences) {
    // The steps run once per source because restore treats external ids differently for "local"
    // and for other sources.
    for (const std::string source : {"local", "google"}) {
        // Both rounds share one database. Rows left from the first would upset the count and the
        // list of deleted events in the second.
        raw.exec("DELETE FROM calendar");
        CalendarEvent master("master", at(0), at(0), false);
        master.sourceId = source;
        master.externalId = "m";
        // A stamp of 1 ms after the epoch is far in the past, so the later comparison with before
        // can pass only if softDelete wrote a new one.
        master.modifiedPC = at(1);
        master = store.save(master);
        CalendarEvent child("child", at(0), at(0), false);
        child.sourceId = source;
        child.externalId = "c";
        child.parentId = master.autoid;
        child.modifiedPC = at(1);
        child = store.save(child);
        const auto bystander = saved("bystander");

        const auto before = currentInstant();
        store.softDelete(*master.autoid);
        // One call on the master must mark and stamp the child too, although the child's id is not
        // passed.
        for (const auto id : {*master.autoid, *child.autoid}) {
            const auto e = store.event(id);
            EXPECT_TRUE(e->deleted && e->dirty);
            EXPECT_GE(e->modifiedPC, before);
        }
        EXPECT_EQ(subjects(store.deletedEvents()), std::vector<std::string>{"master"}) << "masters only";
        // Three rows exist, and master and child are marked deleted, which leaves the bystander.
        EXPECT_EQ(store.eventCount(), 1);

        store.restore(*master.autoid);
        for (const auto id : {*master.autoid, *child.autoid}) {
            const auto e = store.event(id);
            EXPECT_FALSE(e->deleted);
            // Restoring does not clear the dirty mark, since the row has changed once more and
            // still has to be sent.
            EXPECT_TRUE(e->dirty);
            // Another source gets the restored rows again from a fresh push.
            EXPECT_EQ(e->externalId.has_value(), source == "local") << source;
        }
        EXPECT_TRUE(store.deletedEvents().empty());
        EXPECT_FALSE(store.event(*bystander.autoid)->deleted);
    }
}

TEST_F(EventStoreTest, DeletedEventsNewestFirst) {
    // Saved in the order 10, 30, 20, so neither the order of insertion nor its reverse could give
    // the expected list by chance.
    for (const auto& [subject, modified] : {std::pair{"old", 10}, {"new", 30}, {"mid", 20}}) {
        CalendarEvent e(subject, at(0), at(0), false);
        e.deleted = true;
        e.modifiedPC = at(modified);
        store.save(e);
    }
    EXPECT_EQ(subjects(store.deletedEvents()), (std::vector<std::string>{"new", "mid", "old"}));
}

TEST_F(EventStoreTest, PurgeRemovesEventsWithTheirOccurrences) {
    const auto a = saved("a");
    const auto b = saved("b");
    CalendarEvent child("child of a", at(0), at(0), false);
    child.parentId = a.autoid;
    store.save(child);
    saved("kept");
    // An empty list must remove nothing. It may not turn into a delete without a condition.
    store.purge({});
    EXPECT_EQ(store.eventCount(), 4);
    // The child is removed through its parentId, although its own id is not in the list.
    store.purge({*a.autoid, *b.autoid});
    EXPECT_EQ(subjects(store.events("local")), std::vector<std::string>{"kept"});
}

TEST_F(EventStoreTest, RemoveAllBySourceOrCalendar) {
    auto add = [&](const std::string& subject, const std::string& source, const std::string& calendar,
                   bool dirty) {
        CalendarEvent e(subject, at(0), at(0), false);
        e.sourceId = source;
        e.calendarRemoteId = calendar;
        e.dirty = dirty;
        store.save(e);
    };
    add("clean A", "google", "A", false);
    add("dirty A", "google", "A", true);
    add("clean B", "google", "B", false);
    add("other source", "hubspot", "A", false);

    // With a calendar given, the clean rows of that calendar go, while the dirty one, which holds
    // a change not yet sent, is kept. The hubspot event shares the calendar id "A" and is
    // protected by its source.
    store.removeAll("google", "A");
    EXPECT_EQ(sortedSubjects(store.events("google", true)), (std::vector<std::string>{"clean B", "dirty A"}));
    // Without a calendar the whole source is emptied, and dirty rows are removed as well.
    store.removeAll("google");
    EXPECT_TRUE(store.events("google", true).empty());
    EXPECT_EQ(store.events("hubspot").size(), 1u);
}

TEST_F(EventStoreTest, PurgeOlderKeepsWhatIsStillLive) {
    // Cut off in UTC; 30.44 days is an average month.
    constexpr std::int64_t month = 2'629'746'000;
    // Read once, so that the ages of all cases are measured from the same moment.
    const std::int64_t now = millisSinceEpoch(currentInstant());
    const auto dayText = [](std::int64_t ms) { return DayKey::utc(at(ms)).text(); };
    // The defaults describe a plain local event that is kept, so a row in the table names just
    // what makes it differ.
    struct Case {
        std::string subject;
        std::int64_t endMs;
        std::string source = "local";
        std::string rrule{};
        std::vector<std::string> customDates{};
        bool deleted = false;
        bool child = false;
        bool removed = false;
    };
    // Ages stay a month clear of the 12-month limit: 11 average months are about 335 days and 13
    // about 396, so the varying length of calendar months cannot tip a case. Age alone is not
    // enough for removal: a rule, another source, a parent, a custom date still to come or one
    // that cannot be read each keep an event. A deleted mark does not.
    const std::vector<Case> cases = {
        {.subject = "ended 11 months ago", .endMs = now - 11 * month},
        {.subject = "ended 13 months ago", .endMs = now - 13 * month, .removed = true},
        {.subject = "deleted, 13 months", .endMs = now - 13 * month, .deleted = true, .removed = true},
        {.subject = "repeating", .endMs = now - 40 * month, .rrule = "FREQ=DAILY"},
        {.subject = "google", .endMs = now - 40 * month, .source = "google"},
        {.subject = "detached occurrence", .endMs = now - 40 * month, .child = true},
        {.subject = "custom dates all old",
         .endMs = now - 40 * month,
         .customDates = {dayText(now - 39 * month), dayText(now - 14 * month)},
         .removed = true},
        {.subject = "custom date still ahead",
         .endMs = now - 40 * month,
         .customDates = {dayText(now - 39 * month), dayText(now + month)}},
        {.subject = "custom date unreadable", .endMs = now - 40 * month, .customDates = {"soon"}},
    };
    for (const auto& c : cases) {
        CalendarEvent e(c.subject, at(c.endMs - 3'600'000), at(c.endMs), false);
        e.sourceId = c.source;
        e.rrule = c.rrule;
        e.customDates = c.customDates;
        e.deleted = c.deleted;
        if (c.child) {
            // Having a parent is what makes this a detached occurrence. Row 1 is the first case in
            // the table, which is kept, so the child cannot vanish along with its parent.
            e.parentId = 1;
        }
        store.save(e);
    }
    const auto expectedRemoved =
        std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.removed; });
    // The return value is the number of rows removed, three with this table.
    EXPECT_EQ(store.purgeOlder(12, Calendar::utc()), expectedRemoved);
    for (const auto& c : cases) {
        // The subject is pasted into the SQL text, so the subjects in the table must not contain a
        // single quote.
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM calendar WHERE subject = '" + c.subject + "'"),
                  c.removed ? 0 : 1)
            << c.subject;
    }
}

TEST_F(EventStoreTest, SearchMatchesSubjectNoteAndLocation) {
    // The events are saved with starts 1 to 6, so "latest first" is the reverse of the order in
    // which they are added.
    auto add = [&](const std::string& subject, const std::string& note, const std::string& location,
                   std::int64_t start, bool deleted = false) {
        CalendarEvent e(subject, at(start), at(start), false);
        e.note = note;
        e.location = location;
        e.deleted = deleted;
        store.save(e);
    };
    add("abc", "", "", 1);
    add("Price 50", "", "", 2);
    add("x", "call ABC", "", 3);
    add("y", "", "Lab 50", 4);
    // Would match "abc" and the empty search, and must appear in neither.
    add("deleted abc", "", "", 5, true);
    add("a_c literal", "", "", 6);

    struct Case {
        std::string text;
        int limit;
        std::vector<std::string> expected;
    };
    // The text is used as a LIKE pattern without escaping the underscore, so "a_c" matches "abc"
    // as well as itself. An empty text matches every event that is not deleted.
    const Case cases[] = {
        {"abc", 10, {"x", "abc"}}, // ASCII case ignored, latest start first
        {"50", 10, {"y", "Price 50"}},
        {"50%", 10, {"y", "Price 50"}},           // percent signs are dropped
        {"a_c", 10, {"a_c literal", "x", "abc"}}, // underscore matches any one character
        {"", 10, {"a_c literal", "y", "x", "Price 50", "abc"}},
        {"", 2, {"a_c literal", "y"}},
        {"", -1, {"a_c literal", "y", "x", "Price 50", "abc"}}, // negative limit: no limit
        {"zzz", 10, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subjects(store.search(c.text, c.limit)), c.expected) << '"' << c.text << "\" " << c.limit;
    }
}

// With more matches than the limit, the ones nearest to now are listed (latest first), not the
// ones furthest ahead: a calendar with years of events lost the meetings of this week.
TEST_F(EventStoreTest, SearchKeepsTheMatchesNearestToNow) {
    const Instant now = currentInstant();
    const auto add = [&](const std::string& subject, std::chrono::hours fromNow) {
        store.save(CalendarEvent(subject, now + fromNow, now + fromNow, false));
    };
    add("Team far ahead", std::chrono::hours{24 * 365 * 20});
    add("Team tomorrow", std::chrono::hours{24});
    add("Team yesterday", std::chrono::hours{-24});
    add("Team far back", std::chrono::hours{-24 * 365 * 20});
    add("Team next month", std::chrono::hours{24 * 30});

    // Choosing and ordering are separate steps. Tomorrow and yesterday are each about 24 hours
    // away and win over the later events; the two chosen are then listed by start, latest first.
    // Sorting by start before applying the limit would have picked the event 20 years ahead.
    EXPECT_EQ(subjects(store.search("Team", 2)),
              (std::vector<std::string>{"Team tomorrow", "Team yesterday"}));
    // Next month is 720 hours away, the third nearest. It is listed first because it starts last
    // of the three.
    EXPECT_EQ(subjects(store.search("Team", 3)),
              (std::vector<std::string>{"Team next month", "Team tomorrow", "Team yesterday"}));
    EXPECT_EQ(subjects(store.search("Team", -1)),
              (std::vector<std::string>{"Team far ahead", "Team next month", "Team tomorrow",
                                        "Team yesterday", "Team far back"}));
}

TEST_F(EventStoreTest, OpenCallsInHalfOpenRange) {
    // Returns the event unsaved, so that a test can change one more field before storing it.
    auto add = [&](const std::string& subject, const std::string& type, std::int64_t start) {
        CalendarEvent e(subject, at(start), at(start), false);
        e.activityType = type;
        return e;
    };
    // Together with the events at 200 and 99 this fixes the range: the start 100 is included, 200
    // is not, and 99 falls short.
    store.save(add("at since", "Call", 100));
    // Matches in lower case and with more words after it, so the type is not compared as an exact
    // "Call".
    store.save(add("lower case", "call back", 150));
    store.save(add("at before", "Call", 200));
    store.save(add("meeting", "Meeting", 120));
    // This event and the next two start at 120, well inside the range, so each is left out for a
    // single reason: completed, repeating or deleted.
    auto done = add("completed", "Call", 120);
    done.completed = true;
    store.save(done);
    auto series = add("repeating", "Call", 120);
    series.rrule = "FREQ=DAILY";
    store.save(series);
    auto gone = add("deleted", "Call", 120);
    gone.deleted = true;
    store.save(gone);
    store.save(add("too early", "Call", 99));

    // The upper limit comes first and the lower one second. Swapped, they would describe an empty
    // range. The expected list runs from the earliest start, unlike search.
    EXPECT_EQ(subjects(store.openCalls(at(200), at(100))),
              (std::vector<std::string>{"at since", "lower case"}));
}

TEST_F(EventStoreTest, EventCountSkipsDeletedRows) {
    EXPECT_EQ(store.eventCount(), 0);
    const auto a = saved("a");
    CalendarEvent child("child", at(0), at(0), false);
    child.parentId = a.autoid;
    store.save(child);
    const auto b = saved("b");
    store.softDelete(*b.autoid);
    // The child counts as an event of its own here, whereas the list of deleted events shows
    // masters only. The two live rows are "a" and its child.
    EXPECT_EQ(store.eventCount(), 2);
}

TEST_F(EventStoreTest, ReadsOnADamagedDatabaseAreEmptyAndWritesThrow) {
    const auto a = saved("a");
    // Dropped through raw, so the store finds out only when its next statement fails.
    raw.exec("DROP TABLE calendar");
    // Reads swallow the error and return their empty value. An empty result is therefore no proof
    // that there are no events, and code that deletes or overwrites on the strength of one must
    // take care.
    EXPECT_EQ(store.event(*a.autoid), std::nullopt);
    EXPECT_TRUE(store.events("local").empty());
    EXPECT_TRUE(store.search("", 10).empty());
    EXPECT_EQ(store.eventCount(), 0);
    EXPECT_TRUE(store.deletedEvents().empty());
    try {
        store.softDelete(*a.autoid);
        FAIL() << "a write on a missing table must throw";
    } catch (const SQLiteError& e) {
        // The full text is compared: SQLite's message, then the statement with its placeholders,
        // so rewording the SQL means changing this line too. The condition on parentId is what
        // carries a deletion to detached occurrences within a single statement.
        EXPECT_EQ(e.message(), "no such table: calendar in UPDATE calendar SET qmxdeleted = 1, dirty = 1, "
                               "modifiedPC = ? WHERE autoid = ? OR parentId = ?");
    }
    // Inserting fails loudly too, so a lost event cannot pass for a saved one.
    EXPECT_THROW(store.save(CalendarEvent("b", at(0), at(0), false)), SQLiteError);
}

} // namespace
} // namespace harbinet
