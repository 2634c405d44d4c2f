// The both-sides table and its runner, shared by the Google, Microsoft and Act! suites.
#include "CalendarServiceBothSides.h"

#include "Store/CalendarStore.h"
#include "Sync/Engine/SyncEngine.h"

#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

using BothWho = BothSidesStep::Who;
using BothWhat = BothSidesStep::What;
using BothField = BothSidesField;

constexpr const char* bothMine = "Budget review (mine)";
constexpr const char* bothTheirs = "Budget review (theirs)";

std::string& bothFieldOf(CalendarEvent& event, BothField field) {
    return field == BothField::subject ? event.subject : event.location;
}

} // namespace

std::vector<BothSidesCase> bothSidesCases(DeletionSeen deletions) {
    const BothSidesStep editSubjectHere{BothWho::here, BothWhat::edit, BothField::subject, bothMine};
    const BothSidesStep subjectThere{BothWho::there, BothWhat::edit, BothField::subject, bothTheirs};
    const BothSidesStep locationThere{BothWho::there, BothWhat::edit, BothField::location, "Room 9"};
    const BothSidesStep deleteThere{BothWho::there, BothWhat::remove};
    return {
        {.name = "different fields, edit here first",
         .steps = {editSubjectHere, locationThere},
         .duringSync = false,
         .serviceSubject = bothMine,
         .serviceLocation = "Room 9",
         .storedSubject = bothMine,
         .storedLocation = "Room 9",
         .keptSubject = std::nullopt,
         .message = "",
         .recreated = false},
        {.name = "different fields, change there first",
         .steps = {locationThere, editSubjectHere},
         .duringSync = false,
         .serviceSubject = bothMine,
         .serviceLocation = "Room 9",
         .storedSubject = bothMine,
         .storedLocation = "Room 9",
         .keptSubject = std::nullopt,
         .message = "",
         .recreated = false},
        {.name = "different fields, changed there between the pull and the push",
         .steps = {editSubjectHere, locationThere},
         .duringSync = true,
         .serviceSubject = bothMine,
         .serviceLocation = "Room 9",
         .storedSubject = bothMine,
         .storedLocation = "Room 9",
         .keptSubject = std::nullopt,
         .message = "",
         .recreated = false},
        {.name = "same field, the service's change is newer",
         .steps = {editSubjectHere, subjectThere},
         .duringSync = false,
         .serviceSubject = bothTheirs,
         .serviceLocation = "Room 1",
         .storedSubject = bothTheirs,
         .storedLocation = "Room 1",
         .keptSubject = bothMine,
         .message = "changed at",
         .recreated = false},
        {.name = "same field, the local edit is newer",
         .steps = {subjectThere, editSubjectHere},
         .duringSync = false,
         .serviceSubject = bothMine,
         .serviceLocation = "Room 1",
         .storedSubject = bothMine,
         .storedLocation = "Room 1",
         .keptSubject = std::nullopt,
         .message = "",
         .recreated = false},
        {.name = "edit here, then deleted there",
         .steps = {editSubjectHere, deleteThere},
         .duringSync = false,
         .serviceSubject = std::nullopt,
         .serviceLocation = std::nullopt,
         .storedSubject = std::nullopt,
         .storedLocation = std::nullopt,
         .keptSubject = deletions == DeletionSeen::withoutTime ? std::nullopt : std::optional(bothMine),
         .message = "deleted at",
         .recreated = deletions == DeletionSeen::withoutTime},
        {.name = "deleted there, then edit here",
         .steps = {deleteThere, editSubjectHere},
         .duringSync = false,
         .serviceSubject = std::nullopt,
         .serviceLocation = std::nullopt,
         .storedSubject = std::nullopt,
         .storedLocation = std::nullopt,
         .keptSubject = deletions == DeletionSeen::byPush ? std::optional(bothMine) : std::nullopt,
         .message = "deleted at",
         .recreated = deletions != DeletionSeen::byPush},
        {.name = "edit here, deleted there between the pull and the push",
         .steps = {editSubjectHere, deleteThere},
         .duringSync = true,
         .serviceSubject = std::nullopt,
         .serviceLocation = std::nullopt,
         .storedSubject = std::nullopt,
         .storedLocation = std::nullopt,
         .keptSubject = bothMine,
         .message = "deleted at",
         .recreated = false},
    };
}

void runBothSidesCase(SyncEngine& engine, CalendarStore& store, const std::string& sourceId,
                      ServiceSide& service, const BothSidesCase& bothCase) {
    SCOPED_TRACE(bothCase.name);
    const std::string id = service.eventId();
    bool changedThere = false;
    for (const auto& step : bothCase.steps) {
        if (step.who == BothWho::here) {
            auto row = store.event(sourceId, id);
            ASSERT_TRUE(row);
            bothFieldOf(*row, step.field) = step.value;
            row->dirty = true;
            row->modifiedPC = changedThere ? service.later() : service.earlier();
            store.save(*row);
            continue;
        }
        changedThere = true;
        std::function<void()> there = step.what == BothWhat::remove
                                          ? std::function<void()>([&service] { service.remove(); })
                                          : [&service, step] { service.change(step.field, step.value); };
        if (bothCase.duringSync) {
            service.beforeNextWrite(std::move(there));
        } else {
            there();
        }
    }

    engine.sync(sourceId);
    const auto message = store.source(sourceId)->lastError.value_or("");
    if (*bothCase.message == '\0') {
        EXPECT_EQ(message, "");
    } else {
        EXPECT_NE(message.find(bothCase.message), std::string::npos) << message;
    }
    // A second run sends what the first merged and settles both sides.
    engine.sync(sourceId);
    EXPECT_EQ(store.source(sourceId)->lastError, std::nullopt);

    EXPECT_EQ(service.value(BothField::subject), bothCase.serviceSubject);
    EXPECT_EQ(service.value(BothField::location), bothCase.serviceLocation);
    const auto row = store.event(sourceId, id);
    const bool stored = row && !row->deleted;
    EXPECT_EQ(stored ? std::optional(row->subject) : std::nullopt, bothCase.storedSubject);
    EXPECT_EQ(stored ? std::optional(row->location) : std::nullopt, bothCase.storedLocation);
    if (stored) {
        EXPECT_FALSE(row->dirty);
    }
    std::optional<std::string> kept;
    bool recreated = false;
    for (const auto& event : store.events(sourceId, true)) {
        if (event.deleted && !event.externalId) {
            kept = event.subject;
        }
        // Sent again: a clean row under a new id, which only a create at the service gives.
        recreated = recreated || (!event.deleted && !event.dirty && event.subject == bothMine &&
                                  event.externalId && *event.externalId != id);
    }
    EXPECT_EQ(kept, bothCase.keptSubject);
    EXPECT_EQ(recreated, bothCase.recreated);
}

} // namespace harbinet::test
