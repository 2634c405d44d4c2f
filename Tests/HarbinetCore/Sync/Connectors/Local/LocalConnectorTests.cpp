// The local connector: nothing to list or pull, and a push that confirms every saved event.
#include "Sync/Connectors/Local/LocalConnector.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(LocalConnectorTest, ListsNothingAndPullsNothingButHandsTheStateBack) {
    LocalConnector connector;
    EXPECT_EQ(connector.kind(), SourceKind::local);
    EXPECT_TRUE(connector.canWrite());
    EXPECT_TRUE(connector.listCalendars().empty());

    const CalendarConnector::SyncState state{{"token", "abc"}};
    const auto result =
        connector.pull(state, {SourceCalendar{"local|x", "local", "x", "X", std::nullopt, true, false}});
    EXPECT_TRUE(result.changes.empty());
    EXPECT_EQ(result.newState, state);
    EXPECT_FALSE(result.isComplete); // a complete empty pull would purge every clean row
    EXPECT_TRUE(result.resetCalendars.empty());
    EXPECT_TRUE(result.categories.empty());
}

TEST(LocalConnectorTest, PushConfirmsEverySavedEventKeepingItsExternalId) {
    CalendarEvent first;
    first.autoid = 4;
    first.externalId = "ext-4";
    CalendarEvent unsaved; // no local id: nothing to name the result by
    unsaved.externalId = "ext-x";
    CalendarEvent deleted;
    deleted.autoid = 9;
    deleted.deleted = true;

    bool lookedUp = false;
    LocalConnector connector;
    const auto results = connector.push({first, unsaved, deleted}, [&](std::int64_t) {
        lookedUp = true;
        return std::optional<CalendarEvent>();
    });
    const std::vector<PushResult> expected{
        {4, "ext-4", std::nullopt, false, std::nullopt},
        {9, std::nullopt, std::nullopt, false, std::nullopt},
    };
    EXPECT_EQ(results, expected);
    EXPECT_FALSE(lookedUp);
}

} // namespace
} // namespace harbinet
