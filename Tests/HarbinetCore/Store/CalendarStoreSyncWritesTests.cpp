// Guards the store's guarded save for the merge: a row it writes over ends exactly as a save of
// the whole row leaves it, however the row was stored before (the common update leaves the
// indexed columns out), and a row edited or removed since the sync read it is not written; and
// the notes of creates sent without an answer, which a retry looks the first copy up by.
#include "Store/CalendarStore.h"
#include "Support/StoreFileTest.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <unordered_map>

namespace harbinet {
namespace {

const std::string sid = "g";

class SyncWritesTest : public test::StoreFileTest {
protected:
    SyncWritesTest() {
        store.saveSource(Source(sid, SourceKind::google, "Work", "me@example.org", true, 15));
    }

    static CalendarEvent pulled() {
        CalendarEvent e("Review", instantFromMillis(1'710'500'000'000), instantFromMillis(1'710'503'600'000),
                        false);
        e.sourceId = sid;
        e.externalId = "X1";
        e.calendarRemoteId = "cal";
        e.categories = {"Work"};
        e.modifiedPC = instantFromMillis(1'710'400'000'000);
        e.createDate = instantFromMillis(1'710'300'000'000);
        return e;
    }

    // Every column of a row but its id, each with its storage class (quote() tells 5 from '5').
    std::vector<std::optional<std::string>> storedRow(std::int64_t id) {
        std::string columns;
        for (const auto& name :
             raw.rows("SELECT name FROM pragma_table_info('calendar') WHERE name <> 'autoid'")) {
            columns += (columns.empty() ? "quote(" : ", quote(") + *name.front() + ")";
        }
        const auto rows =
            raw.rows("SELECT " + columns + " FROM calendar WHERE autoid = " + std::to_string(id));
        return rows.empty() ? std::vector<std::optional<std::string>>{} : rows.front();
    }
};

struct StoredBefore {
    const char* name;
    const char* rawChange; // applied to the stored row before the merge writes over it; "" for none
    std::function<void(CalendarEvent&)> merged;
};

const StoredBefore storedBefore[] = {
    {"as the store writes it", "", [](CalendarEvent& e) { e.subject = "Review moved"; }},
    {"texts left NULL by an older version",
     "UPDATE calendar SET note = NULL, contacts = NULL, multiCategory = NULL",
     [](CalendarEvent& e) { e.location = "Room 4"; }},
    {"no parent stored as 0", "UPDATE calendar SET parentId = 0",
     [](CalendarEvent& e) { e.subject = "Moved"; }},
    {"source id stored as NULL", "UPDATE calendar SET sourceId = NULL",
     [](CalendarEvent& e) { e.sourceId = sid; }},
    {"stamp stored as a fraction", "UPDATE calendar SET modifiedPC = modifiedPC + 0.25",
     [](CalendarEvent& e) { e.subject = "Moved"; }},
    {"external id dropped by the write", "", [](CalendarEvent& e) { e.externalId.reset(); }},
    {"external id stored as a blob", "UPDATE calendar SET externalId = CAST(externalId AS BLOB)",
     [](CalendarEvent& e) { e.dirty = true; }},
    {"nothing changed", "", [](CalendarEvent&) {}},
};

TEST_F(SyncWritesTest, GuardedSaveLeavesTheRowAWholeRowSaveLeaves) {
    for (const auto& c : storedBefore) {
        SCOPED_TRACE(c.name);
        // Two copies of one row: one written over by a plain save, one by the guarded save.
        const auto plain = store.save(pulled());
        const auto guarded = store.save(pulled());
        if (*c.rawChange != '\0') {
            raw.exec(std::string(c.rawChange) + " WHERE autoid IN (" + std::to_string(*plain.autoid) + ", " +
                     std::to_string(*guarded.autoid) + ")");
        }
        auto merged = pulled();
        c.merged(merged);

        merged.autoid = plain.autoid;
        store.save(merged);
        merged.autoid = guarded.autoid;
        ASSERT_TRUE(store.saveAllUnlessEdited({merged}, sid));

        EXPECT_EQ(storedRow(*guarded.autoid), storedRow(*plain.autoid));
        EXPECT_FALSE(storedRow(*guarded.autoid).empty());
    }
}

TEST_F(SyncWritesTest, GuardedSaveInsertsNewRowsWholeAndInTheirOrder) {
    // New rows go in several to a statement: enough of them for whole batches and a rest, with
    // an update among them, each row with values of its own.
    const auto existing = store.save(pulled());
    std::vector<CalendarEvent> events;
    for (int i = 0; i < 37; ++i) {
        auto e = pulled();
        e.externalId = "new-" + std::to_string(i);
        e.subject = "New " + std::to_string(i);
        e.start += std::chrono::hours{i};
        e.alarmMins = i;
        e.categories = {"C" + std::to_string(i), "Shared"};
        e.exceptionDates = {"202403" + std::to_string(10 + i % 20)};
        events.push_back(e);
        if (i == 20) {
            auto changed = existing;
            changed.subject = "Changed among new rows";
            events.push_back(changed);
        }
    }
    ASSERT_TRUE(store.saveAllUnlessEdited(events, sid));

    std::int64_t previousId = *existing.autoid;
    for (auto e : events) {
        SCOPED_TRACE(e.subject);
        const auto stored = e.autoid ? store.event(*e.autoid) : store.event(sid, *e.externalId);
        ASSERT_TRUE(stored);
        if (!e.autoid) {
            EXPECT_GT(*stored->autoid, previousId) << "ids ascend in the order of the list";
            previousId = *stored->autoid;
            e.autoid = stored->autoid;
        }
        EXPECT_EQ(*stored, e);
    }
    EXPECT_EQ(store.eventCount(), 38);
}

TEST_F(SyncWritesTest, GuardedSaveSkipsRowsEditedOrRemovedSinceTheyWereRead) {
    const auto read = store.save(pulled());
    auto edited = read;
    edited.subject = "Edited by the user";
    edited.modifiedPC += std::chrono::minutes{1};
    store.save(edited);
    const auto removed = store.save(pulled());
    store.purge({*removed.autoid});

    auto merged = read;
    merged.subject = "From the source";
    auto mergedRemoved = removed;
    mergedRemoved.subject = "From the source";
    ASSERT_TRUE(store.saveAllUnlessEdited({merged, mergedRemoved}, sid));

    EXPECT_EQ(store.event(*read.autoid), edited);
    EXPECT_FALSE(store.event(*removed.autoid));
    EXPECT_EQ(store.eventCount(), 1);
}

// A create noted as sent keeps the time of its first try (the earliest its copy at the service
// can have been made), is forgotten once answered, and goes with its row.
TEST_F(SyncWritesTest, ACreateNotedAsSentKeepsItsFirstTimeAndGoesWithItsRow) {
    auto fresh = pulled();
    fresh.externalId.reset();
    fresh.dirty = true;
    const std::int64_t answered = *store.save(fresh).autoid;
    const std::int64_t removed = *store.save(fresh).autoid;
    const std::int64_t unanswered = *store.save(fresh).autoid;
    const Instant first = instantFromMillis(1'710'600'000'000);
    const Instant retry = first + std::chrono::minutes{15};
    EXPECT_TRUE(store.createsSent({answered}).empty()) << "nothing noted yet";

    store.noteCreatesSent({answered, removed, unanswered}, first);
    store.noteCreatesSent({answered, removed, unanswered}, retry);
    store.forgetCreatesSent({answered});
    store.purge({removed});

    const auto noted = store.createsSent({answered, removed, unanswered});
    EXPECT_EQ(noted, (std::unordered_map<std::int64_t, Instant>{{unanswered, first}}));
}

} // namespace
} // namespace harbinet
