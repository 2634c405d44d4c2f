// The store's bulk reads for the merge: the rows of many external ids at once (the same rows
// the single lookup gives), the rows a complete pull checks for removal, and the category
// names of a source.
#include "Store/CalendarStore.h"
#include "Support/StoreFileTest.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

class SyncReadsTest : public test::StoreFileTest {
protected:
    CalendarEvent saved(const std::string& sourceId, const std::optional<std::string>& externalId,
                        const std::string& subject, std::vector<std::string> categories = {}) {
        CalendarEvent e(subject, instantFromMillis(1'700'000'000'000), instantFromMillis(1'700'003'600'000),
                        false);
        e.sourceId = sourceId;
        e.externalId = externalId;
        e.categories = std::move(categories);
        e.modifiedPC = instantFromMillis(1'700'000'000'000 + static_cast<std::int64_t>(subject.size()));
        return store.save(e);
    }
};

TEST_F(SyncReadsTest, EventsByExternalIdGiveWhatTheSingleLookupGives) {
    saved("g", "A", "First A");
    saved("g", "A", "Second A"); // a damaged store may hold an id twice
    saved("g", "B", "B");
    saved("other", "C", "C of another source");
    const auto deleted = saved("g", "D", "Deleted D");
    store.softDelete(*deleted.autoid);

    const auto found = store.eventsByExternalId("g", {"A", "B", "C", "D", "missing", "A"});
    EXPECT_EQ(found.size(), 3u);
    for (const std::string id : {"A", "B", "D"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(found.contains(id));
        EXPECT_EQ(found.at(id), store.event("g", id));
    }
    EXPECT_EQ(found.at("A").subject, "First A");
    EXPECT_TRUE(found.at("D").deleted);
    EXPECT_TRUE(store.eventsByExternalId("g", {}).empty());

    // A read that fails is an error, not an empty answer: the merge would insert everything again.
    raw.exec("ALTER TABLE calendar RENAME TO calendar_away");
    EXPECT_THROW(store.eventsByExternalId("g", {"A"}), SQLiteError);
    raw.exec("ALTER TABLE calendar_away RENAME TO calendar");
    EXPECT_EQ(store.eventsByExternalId("g", {"B"}).size(), 1u) << "no transaction was left open";
}

TEST_F(SyncReadsTest, ALongListOfIdsGivesWhatTheSingleLookupGives) {
    // More ids than one statement asks for, so the answer comes from several batches, the last
    // one only partly filled; every third id is stored, one of them twice.
    std::vector<std::string> ids;
    std::vector<CalendarEvent> rows;
    for (int i = 0; i < 1'234; ++i) {
        ids.push_back("id-" + std::to_string(i));
        if (i % 3 == 0) {
            CalendarEvent e("Event " + std::to_string(i), instantFromMillis(1'700'000'000'000),
                            instantFromMillis(1'700'003'600'000), false);
            e.sourceId = "g";
            e.externalId = ids.back();
            rows.push_back(std::move(e));
        }
    }
    rows.push_back(rows[300]);
    rows.back().subject = "Stored twice";
    store.saveAll(rows);

    const auto found = store.eventsByExternalId("g", ids);
    EXPECT_EQ(found.size(), 412u);
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        const auto single = store.event("g", id);
        ASSERT_EQ(found.contains(id), single.has_value());
        if (single) {
            EXPECT_EQ(found.at(id), *single);
        }
    }
    EXPECT_EQ(found.at("id-900").subject, "Event 900");
}

TEST_F(SyncReadsTest, SyncedRowsListEveryRowOfTheSourceWithItsStamp) {
    const auto kept = saved("g", "A", "Kept");
    auto dirty = saved("g", std::nullopt, "Local only");
    dirty.dirty = true;
    store.save(dirty);
    const auto deleted = saved("g", "D", "Deleted");
    store.softDelete(*deleted.autoid);
    saved("other", "X", "Another source");

    const auto rows = store.syncedRows("g");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        const auto full = store.event(row.autoid);
        ASSERT_TRUE(full);
        EXPECT_EQ(row.externalId, full->externalId);
        EXPECT_EQ(row.modifiedPC, full->modifiedPC);
        EXPECT_EQ(row.dirty, full->dirty);
        EXPECT_EQ(full->sourceId, "g");
    }
    EXPECT_TRUE(
        std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.autoid == *kept.autoid; }));
}

TEST_F(SyncReadsTest, CategoryNamesOfTheSourcesShownRows) {
    saved("g", "1", "Two categories", {"Work", "Travel"});
    saved("g", "2", "Repeats one", {"Travel"});
    saved("g", "3", "None");
    const auto deleted = saved("g", "4", "Deleted", {"Gone"});
    store.softDelete(*deleted.autoid);
    saved("other", "5", "Another source", {"Elsewhere"});
    // Written by an older version: only the primary category, no full list.
    const auto primaryOnly = saved("g", "6", "Primary only", {"Home"});
    raw.exec("UPDATE calendar SET multiCategory = NULL WHERE autoid = " +
             std::to_string(*primaryOnly.autoid));

    EXPECT_EQ(store.categoryNames("g"), (std::vector<std::string>{"Work", "Travel", "Home"}));
    std::vector<std::string> fromRows;
    for (const auto& row : store.events("g")) {
        for (const auto& name : row.categories) {
            if (std::find(fromRows.begin(), fromRows.end(), name) == fromRows.end()) {
                fromRows.push_back(name);
            }
        }
    }
    EXPECT_EQ(store.categoryNames("g"), fromRows) << "the names the full rows give, in the same order";
}

} // namespace
} // namespace harbinet
