// Guards the merge of pulls and of push results into the store: who wins a conflict, how
// exceptions and cancelled occurrences land, what a complete pull or a reset removes, and that
// a user's save during a push is never overwritten.
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/Engine/SyncMerge.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

// Midnight plus an offset, so tests can compare times by eye: at(10, 5) is 1710460800000 +
// 36300000 ms. Every stamp in these tests lies on the same day, which keeps "newer" a plain matter
// of hours and minutes.
constexpr Instant at(int hour, int minute) {
    // 15 March 2024 in UTC.
    return instantFromMillis(1710460800000LL) + std::chrono::hours{hour} + std::chrono::minutes{minute};
}
// Noon is later than the 9:00, 10:00 and 11:00 stamps the helpers and tests use, so a row stamped
// with the merge time can be told from one stamped with the remote time.
const Instant mergeNow = at(12, 0);

// stored() reads this string while the case table below is being initialised, so it has to stay
// defined above that table; within one file, objects are initialised in order of definition.
const std::string syncMergeSid = "g1";

// A local row as the store would hold it. The default edit time of 9:00 is older than the 10:00
// that remote() stamps, so a dirty row loses to a default remote change unless the test passes a
// later time such as at(10, 5).
CalendarEvent stored(const std::string& externalId, const std::string& subject, bool dirty = false,
                     Instant modifiedPC = at(9, 0)) {
    CalendarEvent e;
    e.subject = subject;
    e.start = at(14, 0);
    e.end = at(15, 0);
    // An empty argument gives a row with no external id at all, not one with an empty id;
    // snapshot() prints such a row with "-".
    e.externalId = externalId.empty() ? std::nullopt : std::optional<std::string>(externalId);
    e.sourceId = syncMergeSid;
    e.calendarRemoteId = "cal-A";
    e.dirty = dirty;
    e.modifiedPC = modifiedPC;
    e.createDate = at(8, 0);
    return e;
}

// The remote time travels in RemoteEvent::modified and the event's own stamps and source id stay
// unset; filling them in is the merge's work, which the tests on new rows check. Passing
// std::nullopt stands for a service that gives no time.
RemoteEvent remote(const std::string& externalId, const std::string& subject,
                   std::optional<Instant> modified = at(10, 0)) {
    RemoteEvent r;
    r.event.subject = subject;
    r.event.start = at(14, 0);
    r.event.end = at(15, 0);
    r.event.externalId = externalId;
    r.event.calendarRemoteId = "cal-A";
    r.modified = modified;
    return r;
}

// Carries no calendar, subject or times, so the external id is all the merge has to find the row
// by.
RemoteEvent remoteDeletion(const std::string& externalId, std::optional<Instant> modified = at(10, 0)) {
    RemoteEvent r;
    r.event.externalId = externalId;
    r.deleted = true;
    r.modified = modified;
    return r;
}

// Names the series and the day, here a number such as 20240320 that ends up as the exception date
// "20240320". It has no external id of its own and no time; tests that need them set them
// afterwards.
RemoteEvent cancelledOccurrence(const std::string& masterId, int day) {
    RemoteEvent r;
    r.cancelledInstance = RemoteEvent::CancelledInstance{masterId, DayKey{day}};
    return r;
}

class MergeFixture : public ::testing::Test {
protected:
    MergeFixture() : store(dir.file("harbinet.db")) {
        // The source has to exist before anything is merged: syncMerge::apply throws SyncStopped
        // for a source that is gone, as MergeIntoARemovedSourceStops shows.
        store.saveSource(Source(syncMergeSid, SourceKind::google, "Work", "me@example.org", true, 15));
    }

    // Every row of the source as "externalId|subject|dirty or clean|exception dates|parent's
    // externalId", sorted, so a table can state the whole expected store.
    std::vector<std::string> snapshot() {
        const auto rows = store.events(syncMergeSid, true);
        // Parents are stored by local row id, so a first pass maps ids to external ids. It has to
        // finish before any line is built, because an exception may come before its master in the
        // list.
        std::map<std::int64_t, std::string> externalIds;
        for (const auto& row : rows) {
            externalIds[row.id()] = row.externalId.value_or("-");
        }
        std::vector<std::string> lines;
        for (const auto& row : rows) {
            std::string dates;
            for (const auto& d : row.exceptionDates) {
                dates += (dates.empty() ? "" : ",") + d;
            }
            // An exception of X1 reads "X1-e|Standup moved|clean||X1", and its master
            // "X1|Standup|clean||" with an empty last field. "|deleted" is added only for
            // soft-deleted rows, so the other expectations need no extra column.
            lines.push_back(row.externalId.value_or("-") + "|" + row.subject + "|" +
                            (row.dirty ? "dirty" : "clean") + "|" + dates + "|" +
                            (row.parentId ? externalIds[*row.parentId] : "") + (row.deleted ? "|deleted" : ""));
        }
        // The order is by byte value, and expected lists must be written the same way: "-" comes
        // before "X", and "X1-e|" before "X1|" because "-" is smaller than "|".
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The order of these two members matters. The store opens a file inside the directory, so the
    // directory must be constructed first, and since members are destroyed in reverse, the store
    // is gone before the directory is.
    test::TempDir dir;
    CalendarStore store;
};

// ---- The merge rules as a table ------------------------------------------------------------

struct MergeCase {
    // Also becomes the test's name once other characters are turned into underscores, so two cases
    // must still differ after that replacement.
    const char* name;
    std::vector<CalendarEvent> before;
    // Called inside the test body, so each run builds its own PullResult.
    std::function<PullResult()> pull;
    // The expected return value of syncMerge::apply. It is stated apart from the rows because the
    // two can differ: resetting an empty calendar returns true and leaves the store as it was.
    bool changed;
    // The whole store as snapshot() prints it, in sorted order; a row that is not listed must not
    // exist.
    std::vector<std::string> after;
};

// The recurrence rule is what makes a row a series for the merge. With one, exception dates of
// both sides are united; without one, the remote list replaces the local list.
CalendarEvent series(const std::string& externalId, std::vector<std::string> exceptionDates) {
    auto e = stored(externalId, "Standup");
    e.rrule = "FREQ=DAILY";
    e.exceptionDates = std::move(exceptionDates);
    return e;
}

RemoteEvent remoteSeries(const std::string& externalId, std::vector<std::string> exceptionDates) {
    auto r = remote(externalId, "Standup");
    r.event.rrule = "FREQ=DAILY";
    r.event.exceptionDates = std::move(exceptionDates);
    return r;
}

RemoteEvent remoteException(const std::string& externalId, const std::string& master) {
    auto r = remote(externalId, "Standup moved");
    r.parentExternalId = master;
    r.event.rrule = "FREQ=DAILY"; // some services repeat the rule on an exception; it is dropped
    return r;
}

// Incomplete by default, so rows the list does not mention stay. Only with complete set to true
// does absence count as a deletion.
PullResult changes(std::vector<RemoteEvent> list, bool complete = false) {
    PullResult result;
    result.changes = std::move(list);
    result.isComplete = complete;
    return result;
}

// Each entry gives the rows before, the pull, whether apply reports a change, and the rows after.
// Conflict cases turn on the local modifiedPC against the remote time: 10:05 against 10:00 keeps
// the local edit, 10:05 against 10:05 takes the remote one and keeps the local version as a
// deleted row without an external id.
const MergeCase mergeCases[] = {
    {"new item is inserted clean",
     {},
     [] { return changes({remote("X1", "Remote")}); },
     true,
     {"X1|Remote|clean||"}},
    {"change of a clean row replaces it",
     {stored("X1", "Old")},
     [] { return changes({remote("X1", "New")}); },
     true,
     {"X1|New|clean||"}},
    {"newer dirty local edit wins",
     {stored("X1", "Local", true, at(10, 5))},
     [] { return changes({remote("X1", "Remote", at(10, 0))}); },
     false,
     {"X1|Local|dirty||"}},
    {"remote edit at the same minute wins, the local version kept among the deleted",
     {stored("X1", "Local", true, at(10, 5))},
     [] { return changes({remote("X1", "Remote", at(10, 5))}); },
     true,
     {"-|Local|clean|||deleted", "X1|Remote|clean||"}},
    {"remote edit without a time loses to a local edit",
     {stored("X1", "Local", true, at(10, 5))},
     [] { return changes({remote("X1", "Remote", std::nullopt)}); },
     false,
     {"X1|Local|dirty||"}},
    {"remote deletion removes a clean row",
     {stored("X1", "Gone"), stored("X2", "Stays")},
     [] { return changes({remoteDeletion("X1")}); },
     true,
     {"X2|Stays|clean||"}},
    {"remote deletion keeps a newer local edit as a new item",
     {stored("X1", "Local", true, at(10, 5))},
     [] { return changes({remoteDeletion("X1", at(10, 0))}); },
     true,
     {"-|Local|dirty||"}},
    {"remote deletion wins over an older local edit, kept among the deleted",
     {stored("X1", "Local", true, at(9, 55))},
     [] { return changes({remoteDeletion("X1", at(10, 0))}); },
     true,
     {"-|Local|clean|||deleted"}},
    {"remote deletion of an unknown item changes nothing",
     {},
     [] { return changes({remoteDeletion("X9")}); },
     false,
     {}},
    {"a change without an external id is ignored",
     {},
     [] {
         // remote() stores even an empty string as an id, so the id is reset here to test a
         // missing one.
         auto r = remote("", "No id");
         r.event.externalId.reset();
         return changes({r});
     },
     false,
     {}},
    {"an exception listed before its master is linked to it",
     {},
     [] {
         // The master is not yet in the store when its exception is read, so the link must not
         // depend on the order of the list. The last field of the expected row, X1, proves it was
         // made.
         return changes({remoteException("X1-e", "X1"), remoteSeries("X1", {})});
     },
     true,
     {"X1-e|Standup moved|clean||X1", "X1|Standup|clean||"}},
    {"an exception whose master is not stored is dropped",
     {},
     [] { return changes({remoteException("X1-e", "X1")}); },
     false,
     {}},
    {"a series keeps exception dates only the local copy has",
     {series("X1", {"20240301"})},
     [] { return changes({remoteSeries("X1", {"20240308"})}); },
     true,
     {"X1|Standup|clean|20240301,20240308|"}},
    {"a one-off takes the remote list only",
     {[] {
         // stored() sets no recurrence rule, so this is a single event that happens to carry an
         // exception date. Its 20240301 is not preserved as it would be on a series, and the empty
         // remote list wins.
         auto lunch = stored("X1", "Lunch");
         lunch.exceptionDates = {"20240301"};
         return lunch;
     }()},
     [] {
         auto r = remote("X1", "Lunch");
         r.event.exceptionDates = {};
         return changes({r});
     },
     true,
     {"X1|Lunch|clean||"}},
    {"cancelled occurrences become exception dates",
     {series("X1", {"20240301"})},
     [] {
         // Two cancellations of one series in a single pull must add up: the second has to build
         // on the dates the first left, giving 20240301, 20240320 and 20240321.
         return changes({cancelledOccurrence("X1", 20240320), cancelledOccurrence("X1", 20240321)});
     },
     true,
     {"X1|Standup|clean|20240301,20240320,20240321|"}},
    {"a cancelled occurrence already recorded changes nothing",
     {series("X1", {"20240320"})},
     [] { return changes({cancelledOccurrence("X1", 20240320)}); },
     false,
     {"X1|Standup|clean|20240320|"}},
    {"a cancelled occurrence of an unknown series is dropped",
     {},
     [] { return changes({cancelledOccurrence("X1", 20240320)}); },
     false,
     {}},
    {"a complete pull removes clean rows it did not mention only",
     {stored("X1", "Seen"), stored("X2", "Stale"), stored("X3", "Unpushed", true), stored("", "Local only")},
     [] { return changes({remote("X1", "Seen")}, true); },
     true,
     {"-|Local only|clean||", "X1|Seen|clean||", "X3|Unpushed|dirty||"}},
    {"an incomplete pull removes nothing for being absent",
     {stored("X1", "Seen"), stored("X2", "Absent")},
     [] { return changes({remote("X1", "Seen")}); },
     true,
     {"X1|Seen|clean||", "X2|Absent|clean||"}},
    {"a reset drops the calendar's clean rows before the changes",
     {stored("X1", "Clean"), stored("X2", "Unpushed", true),
      [] {
          // The only clean row outside cal-A. It shows that a reset is limited to the calendars it
          // names and does not reach the rest of the source.
          auto other = stored("X3", "Other calendar");
          other.calendarRemoteId = "cal-B";
          return other;
      }()},
     [] {
         // No changes are listed, so whatever disappears was removed by the reset alone: X1 goes
         // because it is clean, X2 stays because its edit has not been sent.
         PullResult result;
         result.resetCalendars = {"cal-A"};
         return result;
     },
     true,
     {"X2|Unpushed|dirty||", "X3|Other calendar|clean||"}},
    {"a reset keeps a user's version kept among the deleted",
     {stored("X1", "Clean"), [] {
          // This row is clean and in cal-A, just like X1, and differs by being deleted and having
          // no external id. That is the form in which a lost conflict keeps the user's version,
          // and a reset must not wipe it.
          auto kept = stored("", "Mine, kept");
          kept.deleted = true;
          return kept;
      }()},
     [] {
         PullResult result;
         result.resetCalendars = {"cal-A"};
         return result;
     },
     true,
     {"-|Mine, kept|clean|||deleted"}},
    {"a reset of an empty calendar still counts as a change",
     {},
     [] {
         // No row belongs to cal-Z, so nothing is removed, yet apply has to return true.
         PullResult result;
         result.resetCalendars = {"cal-Z"};
         return result;
     },
     true,
     {}},
    {"the same item twice in one pull, stamped alike, is merged once, the last copy winning",
     {},
     [] {
         // Both copies carry the default time of 10:00. Only on such a tie does the position in
         // the list decide.
         return changes({remote("X1", "First"), remote("X1", "Second")});
     },
     true,
     {"X1|Second|clean||"}},
    // A Graph delta round may list one item more than once, in any order.
    {"an older copy listed after a newer one loses",
     {stored("X1", "Stored")},
     [] {
         // The stamps decide before the position does: 11:00 beats 10:00 although the older copy
         // comes last. The stored row is clean, so no local edit takes part.
         return changes({remote("X1", "Newer", at(11, 0)), remote("X1", "Older", at(10, 0))});
     },
     true,
     {"X1|Newer|clean||"}},
    {"a copy without a stamp loses to a stamped one",
     {},
     [] {
         // The copy without a time comes last and would win if a missing time counted as a tie.
         return changes({remote("X1", "Stamped", at(10, 0)), remote("X1", "Unstamped", std::nullopt)});
     },
     true,
     {"X1|Stamped|clean||"}},
    {"an older deletion listed after a newer change loses",
     {stored("X1", "Stored")},
     [] {
         // Deletions compete with changes by the same stamps. The 10:00 deletion is older than the
         // 11:00 change, so the row survives with the changed subject.
         return changes({remote("X1", "Changed", at(11, 0)), remoteDeletion("X1", at(10, 0))});
     },
     true,
     {"X1|Changed|clean||"}},
    {"a newer deletion listed after an older change wins",
     {stored("X1", "Stored")},
     [] {
         // The mirror of the case before: the deletion at 11:00 outranks the change at 10:00. The
         // stored row had no unsent edit, so nothing is kept among the deleted.
         return changes({remote("X1", "Changed", at(10, 0)), remoteDeletion("X1", at(11, 0))});
     },
     true,
     {}},
};

class MergeRules : public MergeFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeRules, LeavesTheExpectedRows) {
    const auto& c = GetParam();
    store.saveAll(c.before);
    // The pull is merged exactly once, and the return value is checked before the rows, so a
    // failure tells whether the report or the stored result is wrong.
    EXPECT_EQ(syncMerge::apply(store, c.pull(), syncMergeSid, mergeNow), c.changed);
    EXPECT_EQ(snapshot(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, MergeRules, ::testing::ValuesIn(mergeCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        // GoogleTest accepts only letters, digits and underscores in these names. The cast is
        // needed because std::isalnum is undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// ---- Merge details the table does not show --------------------------------------------------

TEST_F(MergeFixture, NewRowTakesTheRemoteTimeAsBothStampsAndNowAsItsCreation) {
    // The remote time (10:00) and the merge time (12:00) differ on purpose, so mixing up the
    // stamps would show.
    syncMerge::apply(store, changes({remote("X1", "Remote", at(10, 0))}), syncMergeSid, mergeNow);
    const auto row = store.event(syncMergeSid, "X1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sourceId, syncMergeSid);
    EXPECT_FALSE(row->dirty);
    EXPECT_EQ(row->createDate, mergeNow);
    EXPECT_EQ(row->modifiedPC, at(10, 0));
    EXPECT_EQ(row->modifiedHH, at(10, 0));
}

// With no remote time to copy, both stamps fall back to the merge time of 12:00.
TEST_F(MergeFixture, NewRowWithoutRemoteTimeIsStampedNow) {
    syncMerge::apply(store, changes({remote("X1", "Remote", std::nullopt)}), syncMergeSid, mergeNow);
    const auto row = store.event(syncMergeSid, "X1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->modifiedPC, mergeNow);
    EXPECT_EQ(row->modifiedHH, mergeNow);
}

TEST_F(MergeFixture, ChangedRowKeepsItsIdentityAndLocalStamps) {
    // save() returns the row with the autoid the store gave it, which the merged row is compared
    // with below.
    const auto before = store.save(stored("X1", "Old"));
    auto change = remote("X1", "New", at(11, 0));
    change.event.location = "Room 4";
    syncMerge::apply(store, changes({change}), syncMergeSid, mergeNow);
    const auto row = store.event(syncMergeSid, "X1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->autoid, before.autoid);
    EXPECT_EQ(row->createDate, before.createDate);
    // A remote change moves only modifiedHH, here to 11:00. modifiedPC stays at 9:00; it marks
    // local edits, and guards such as saveAllUnlessEdited rely on it moving when the user saves.
    EXPECT_EQ(row->modifiedPC, before.modifiedPC);
    EXPECT_EQ(row->modifiedHH, at(11, 0));
    EXPECT_EQ(row->location, "Room 4");
}

TEST_F(MergeFixture, UnchangedItemWritesNothing) {
    syncMerge::apply(store, changes({remote("X1", "Same", at(10, 0))}), syncMergeSid, mergeNow);
    // Only the merge time differs from the first pass, 13:00 against 12:00, and that alone must
    // not count as a change.
    EXPECT_FALSE(
        syncMerge::apply(store, changes({remote("X1", "Same", at(10, 0))}), syncMergeSid, at(13, 0)));
    // An unchanged exception is no change either, once it is linked to its master.
    syncMerge::apply(store, changes({remoteSeries("S", {}), remoteException("S-e", "S")}), syncMergeSid,
                     mergeNow);
    // The exception arrives again with "FREQ=DAILY" while the stored one has an empty rule and a
    // parent. Comparing before the rule is dropped and the link is set would report a change on
    // every pull.
    EXPECT_FALSE(syncMerge::apply(store, changes({remoteException("S-e", "S"), remoteSeries("S", {})}),
                                  syncMergeSid, mergeNow));
}

TEST_F(MergeFixture, ExceptionIsLinkedWithAnEmptyRule) {
    syncMerge::apply(store, changes({remoteException("X1-e", "X1"), remoteSeries("X1", {})}), syncMergeSid,
                     mergeNow);
    const auto master = store.event(syncMergeSid, "X1");
    const auto exception = store.event(syncMergeSid, "X1-e");
    ASSERT_TRUE(master && exception);
    // The link uses the master's local autoid, not its external id, so the master has to be saved
    // before its exception can point to it.
    EXPECT_EQ(exception->parentId, master->autoid);
    EXPECT_EQ(exception->rrule, "");
}

TEST_F(MergeFixture, RemoteDeletionOfAMasterTakesItsExceptions) {
    syncMerge::apply(store, changes({remoteSeries("X1", {}), remoteException("X1-e", "X1")}), syncMergeSid,
                     mergeNow);
    // The deletion names only the master; the exception X1-e must go with it instead of staying
    // behind without a parent.
    EXPECT_TRUE(syncMerge::apply(store, changes({remoteDeletion("X1", at(11, 0))}), syncMergeSid, mergeNow));
    EXPECT_EQ(snapshot(), std::vector<std::string>{});
}

TEST_F(MergeFixture, CancelledOccurrenceUnderItsOwnIdTakesItsDetachedCopy) {
    syncMerge::apply(store, changes({remoteSeries("X1", {}), remoteException("X1-e", "X1")}), syncMergeSid,
                     mergeNow);
    auto cancelled = cancelledOccurrence("X1", 20240320);
    // With an id of its own, the cancellation has two effects: the day is recorded on the master
    // and the stored copy X1-e is removed.
    cancelled.event.externalId = "X1-e";
    EXPECT_TRUE(syncMerge::apply(store, changes({cancelled}), syncMergeSid, mergeNow));
    EXPECT_EQ(snapshot(), std::vector<std::string>{"X1|Standup|clean|20240320|"});

    // Named by the series' own id, the cancellation removes one day and never the series.
    auto bySeriesId = cancelledOccurrence("X1", 20240321);
    bySeriesId.event.externalId = "X1";
    syncMerge::apply(store, changes({bySeriesId}), syncMergeSid, mergeNow);
    EXPECT_EQ(snapshot(), std::vector<std::string>{"X1|Standup|clean|20240320,20240321|"});
}

TEST_F(MergeFixture, CancelledOccurrenceKeepsANewerLocalEditOfItsCopy) {
    syncMerge::apply(store, changes({remoteSeries("X1", {}), remoteException("X1-e", "X1")}), syncMergeSid,
                     mergeNow);
    auto copy = *store.event(syncMergeSid, "X1-e");
    copy.subject = "Moved again";
    copy.dirty = true;
    // Later than the cancellation's 10:30 below, so this edit is the newer side of the conflict.
    copy.modifiedPC = at(11, 0);
    store.save(copy);
    auto cancelled = cancelledOccurrence("X1", 20240320);
    cancelled.event.externalId = "X1-e";
    cancelled.modified = at(10, 30);
    syncMerge::apply(store, changes({cancelled}), syncMergeSid, mergeNow);
    // Both sides are honoured: the day is still taken out of the series, and the user's copy
    // survives. It loses its external id, since the source no longer has that item, but stays
    // dirty and linked to X1.
    EXPECT_EQ(snapshot(),
              (std::vector<std::string>{"-|Moved again|dirty||X1", "X1|Standup|clean|20240320|"}));
}

TEST_F(MergeFixture, CategoriesOnlyPullUpsertsAndChecksButReportsNoChange) {
    auto row = stored("X1", "Tagged");
    row.categories = {"Travel"};
    store.save(row);
    PullResult pull;
    pull.categories = {Category{0, "Work", "112233", 3}};
    // The return value speaks of events only: the new category is written and apply still returns
    // false.
    EXPECT_FALSE(syncMerge::apply(store, pull, syncMergeSid, mergeNow));
    std::map<std::string, std::string> colours;
    for (const auto& c : store.categories()) {
        colours[c.name] = c.color;
    }
    EXPECT_EQ(colours.at("Work"), "112233");
    EXPECT_TRUE(colours.contains("Travel")); // the category check ran over the source's rows
}

TEST_F(MergeFixture, UserSaveBetweenReadAndWriteIsKept) {
    // The guard the merge writes with: a row whose stamp moved since it was read is left alone.
    auto row = store.save(stored("X1", "Old"));
    // The copy is taken before the user's edit, so it still carries the stamp 9:00 while the store
    // moves on to 11:30. That difference is what the guarded save detects.
    auto merged = row;
    merged.subject = "From the source";
    row.subject = "User's edit";
    row.dirty = true;
    row.modifiedPC = at(11, 30);
    store.save(row); // the user saves after the merge read the row
    // True does not mean that each row was written; the snapshot shows that this one was skipped.
    EXPECT_TRUE(store.saveAllUnlessEdited({merged}, syncMergeSid));
    EXPECT_EQ(snapshot(), std::vector<std::string>{"X1|User's edit|dirty||"});
}

TEST_F(MergeFixture, MergeIntoARemovedSourceStops) {
    store.deleteSource(syncMergeSid);
    // The pull may finish after the user has removed the source. The merge must stop with an
    // exception instead of leaving rows that belong to no source.
    EXPECT_THROW(syncMerge::apply(store, changes({remote("X1", "Remote")}), syncMergeSid, mergeNow),
                 SyncStopped);
    EXPECT_TRUE(store.events(syncMergeSid, true).empty());
}

// ---- Push order and push results -----------------------------------------------------------

TEST(PushOrder, MastersAndSinglesComeBeforeExceptionsInStoreOrder) {
    CalendarEvent exception, master, single;
    exception.subject = "X";
    // A set parentId alone marks an exception; the value 7 need not match any row.
    exception.parentId = 7;
    master.subject = "M";
    single.subject = "S";
    std::vector<std::string> order;
    // Only the two groups are reordered. Within a group the given order stays, so X, M, S becomes
    // M, S, X.
    for (const auto& e : syncMerge::parentsFirst({exception, master, single})) {
        order.push_back(e.subject);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"M", "S", "X"}));
}

// Sets up one dirty row for each situation a push meets, all stamped 10:00, and reads them into
// "dirty" as the push would before sending. Tests then change the store and hand over that older
// list, which lets applyPushResults notice a row whose modifiedPC has moved since.
class PushResultsFixture : public MergeFixture {
protected:
    PushResultsFixture() {
        plain = store.save(stored("X1", "Plain", true, at(10, 0)));
        auto series = stored("X2", "Series", true, at(10, 0));
        series.rrule = "FREQ=WEEKLY";
        master = store.save(series);
        auto detached = stored("X2-e", "Moved", true, at(10, 0));
        // Needs the autoid from the save above, so the master has to be stored first.
        detached.parentId = master.autoid;
        exception = store.save(detached);
        auto gone = stored("X3", "Deleted", true, at(10, 0));
        gone.deleted = true;
        softDeleted = store.save(gone);
        fresh = store.save(stored("", "New", true, at(10, 0)));
        // Must come after the last save, or the rows saved later would be missing from the list
        // the push results are matched with.
        dirty = store.dirtyEvents(syncMergeSid);
    }

    // A plain success: the row's local id and nothing else. Tests add an external id, tag, error,
    // deletion or replacement as they need.
    PushResult result(const CalendarEvent& e) {
        return PushResult{e.id(), std::nullopt, std::nullopt, false, std::nullopt};
    }

    CalendarEvent plain, master, exception, softDeleted, fresh;
    std::vector<CalendarEvent> dirty;
};

TEST_F(PushResultsFixture, EachOutcomeLandsOnItsRow) {
    auto failed = result(plain);
    failed.error = "Quota exceeded";
    // The source reports that the series no longer exists there. Its exception X2-e has no result
    // of its own and yet is missing from the expected rows, because it goes with its master.
    auto deleted = result(master);
    deleted.deleted = true;
    auto created = result(fresh);
    created.externalId = "X4";
    created.etag = "\"e1\"";
    // The plain success for the soft-deleted X3 confirms its deletion, so the row is removed for
    // good. Id 9999 matches no row and must be passed over without disturbing the other results.
    const std::vector<PushResult> results{failed, deleted, result(softDeleted), created,
                                          PushResult{9999, "X9", std::nullopt, false, std::nullopt}};
    EXPECT_TRUE(syncMerge::applyPushResults(store, results, dirty));
    // The series the source no longer has held unsent changes: they are kept among the deleted.
    EXPECT_EQ(snapshot(),
              (std::vector<std::string>{"-|Series|clean|||deleted", "X1|Plain|dirty||", "X4|New|clean||"}));
    // The row is found by its old local id: a created item is updated in place, not inserted a
    // second time.
    EXPECT_EQ(store.event(fresh.id())->etag, "\"e1\"");
}

TEST_F(PushResultsFixture, ResultWithoutIdsOnlyClearsTheDirtyFlag) {
    auto withTag = plain;
    withTag.etag = "\"old\"";
    withTag = store.save(withTag);
    // An absent external id or tag in a result means "nothing new" and must not erase the stored
    // ones. The dirty list is read again because the fixture's list predates the tag.
    EXPECT_TRUE(syncMerge::applyPushResults(store, {result(withTag)}, store.dirtyEvents(syncMergeSid)));
    const auto row = store.event(plain.id());
    EXPECT_FALSE(row->dirty);
    EXPECT_EQ(row->externalId, "X1");
    EXPECT_EQ(row->etag, "\"old\"");
}

TEST_F(PushResultsFixture, OnlyFailedOrUnknownResultsChangeNothing) {
    auto failed = result(plain);
    failed.error = "No";
    // A failed row stays dirty so that it is tried again, and since no row was touched, the call
    // returns false.
    EXPECT_FALSE(syncMerge::applyPushResults(store, {failed, PushResult{9999, "X9", {}, false, {}}}, dirty));
    EXPECT_EQ(store.dirtyEvents(syncMergeSid).size(), dirty.size());
}

TEST_F(PushResultsFixture, EditSavedDuringThePushStaysDirtyAndKeepsTheNewId) {
    // The user edits the new event while the push that creates it is under way.
    auto edited = *store.event(fresh.id());
    edited.subject = "New, renamed";
    // One minute past the 10:00 recorded in "dirty". This difference tells applyPushResults that
    // the row was edited after it was read for the push.
    edited.modifiedPC = at(10, 1);
    store.save(edited);
    auto created = result(fresh);
    created.externalId = "X4";
    syncMerge::applyPushResults(store, {created}, dirty);
    const auto row = store.event(fresh.id());
    EXPECT_EQ(row->subject, "New, renamed");
    EXPECT_TRUE(row->dirty);          // the rename is pushed next time …
    EXPECT_EQ(row->externalId, "X4"); // … as an update of the item just created
}

TEST_F(PushResultsFixture, DeleteDuringThePushIsNotUndone) {
    store.softDelete(plain.id()); // stamps a new modifiedPC
    // The success belongs to the version sent before the deletion. Clearing the dirty flag now
    // would mean that the deletion is never sent.
    syncMerge::applyPushResults(store, {result(plain)}, dirty);
    const auto row = store.event(plain.id());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->deleted);
    EXPECT_TRUE(row->dirty);
}

TEST_F(PushResultsFixture, RestoreDuringThePushOfADeletionKeepsTheRow) {
    store.restore(softDeleted.id());
    auto gone = result(softDeleted);
    // The source confirms a deletion that the user has meanwhile taken back. Applying it would
    // purge the restored row, so it must stay, undeleted and dirty.
    gone.deleted = true;
    syncMerge::applyPushResults(store, {gone}, dirty);
    const auto row = store.event(softDeleted.id());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->deleted);
    EXPECT_TRUE(row->dirty);
}

TEST_F(PushResultsFixture, ReplacementIsTakenCleanWithItsVersionTag) {
    // The source kept its own copy of the series: it replaces the pushed one, which keeps its
    // row, its series link and the days it had removed.
    auto removedDay = *store.event(master.id());
    removedDay.exceptionDates = {"20240301"};
    store.save(removedDay);
    auto conflict = result(master);
    // The error is set together with a replacement, and the replacement decides: the row becomes
    // clean, whereas an error alone leaves it dirty.
    conflict.error = "changed there too";
    auto copy = remote("X2", "Series as the source has it", at(10, 30));
    copy.event.rrule = "FREQ=WEEKLY";
    copy.event.etag = "\"fresh\"";
    // The stored series has 20240301 and the source's copy 20240308; as in a pull, a series keeps
    // both.
    copy.event.exceptionDates = {"20240308"};
    conflict.replacement = copy;
    auto detachedConflict = result(exception);
    detachedConflict.error = "changed there too";
    auto detachedCopy = remote("X2-e", "Moved there", at(10, 30));
    // The exception's copy repeats the rule, which has to be dropped here just as in a pull, or
    // the exception would turn into a series of its own.
    detachedCopy.event.rrule = "FREQ=WEEKLY";
    detachedConflict.replacement = detachedCopy;

    // The list is read again so that it holds the series with the removed day saved above.
    EXPECT_TRUE(
        syncMerge::applyPushResults(store, {conflict, detachedConflict}, store.dirtyEvents(syncMergeSid)));
    const auto row = store.event(master.id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->subject, "Series as the source has it");
    EXPECT_EQ(row->etag, "\"fresh\"");
    EXPECT_FALSE(row->dirty);
    EXPECT_EQ(row->modifiedHH, at(10, 30));
    EXPECT_EQ(row->createDate, master.createDate);
    EXPECT_EQ(row->exceptionDates, (std::vector<std::string>{"20240301", "20240308"}));
    const auto detached = store.event(exception.id());
    ASSERT_TRUE(detached);
    // The source's copy names no parent, so the link has to be carried over from the pushed row.
    EXPECT_EQ(detached->parentId, master.autoid);
    EXPECT_EQ(detached->rrule, "");
    EXPECT_EQ(detached->subject, "Moved there");
    EXPECT_FALSE(detached->dirty);
}

TEST_F(PushResultsFixture, ReplacementThatIsADeletionPurgesTheRow) {
    auto conflict = result(plain);
    conflict.error = "changed there too";
    // The source's own version may be a deletion. The row is then removed, although the result
    // also carries an error.
    conflict.replacement = remoteDeletion("X1");
    EXPECT_TRUE(syncMerge::applyPushResults(store, {conflict}, dirty));
    EXPECT_FALSE(store.event(plain.id()));
}

TEST_F(PushResultsFixture, ReplacementNeverOverwritesAnEditMadeDuringThePush) {
    auto edited = *store.event(plain.id());
    edited.subject = "Edited meanwhile";
    edited.modifiedPC = at(10, 1);
    store.save(edited);
    auto conflict = result(plain);
    conflict.error = "changed there too";
    conflict.replacement = remote("X1", "Source copy");
    // The fixture's list still says 10:00 while the row says 10:01, so the source's copy is held
    // back and the edit stays dirty for the next push.
    syncMerge::applyPushResults(store, {conflict}, dirty);
    const auto row = store.event(plain.id());
    EXPECT_EQ(row->subject, "Edited meanwhile");
    EXPECT_TRUE(row->dirty);
}

} // namespace
} // namespace harbinet
