// The checks and look-ups the connectors' two-way sync tests share.
#include "SyncRuns.h"

#include "Store/CalendarStore.h"
#include "Sync/Engine/SyncEngine.h"

#include <gtest/gtest.h>

namespace harbinet::test {

void syncWithoutError(SyncEngine& engine, CalendarStore& store, const std::string& sourceId) {
    engine.sync(sourceId);
    const auto source = store.source(sourceId);
    ASSERT_TRUE(source) << sourceId;
    EXPECT_FALSE(source->lastError) << *source->lastError;
}

std::map<std::string, CalendarEvent> eventsByExternalId(CalendarStore& store, const std::string& sourceId) {
    std::map<std::string, CalendarEvent> byId;
    for (const auto& event : store.events(sourceId, true)) {
        EXPECT_TRUE(event.externalId) << "no external id: " << event.subject;
        EXPECT_TRUE(byId.emplace(event.externalId.value_or(""), event).second) << "twice: " << event.subject;
    }
    return byId;
}

std::optional<CalendarEvent> eventBySubject(CalendarStore& store, const std::string& sourceId,
                                            const std::string& subject) {
    for (auto& event : store.events(sourceId, true)) {
        if (event.subject == subject) {
            return event;
        }
    }
    return std::nullopt;
}

} // namespace harbinet::test
