// The table the Google, Microsoft and Act! two-way tests share: one event edited here, changed or
// deleted at the service, in either order, on the same or different fields, the service's change
// made before the sync (the pull sees it) or during it (after the pull, before the push), and what
// the service and the store hold afterwards, what the deleted events keep and what the source
// says. Each service's suite supplies its mock through ServiceSide; the runner drives the real
// engine and store, so the base copies flow as in the application.
#pragma once

#include "Util/Instant.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class CalendarStore;
class SyncEngine;

namespace test {

// The two fields every one of these services keeps as plain text.
enum class BothSidesField { subject, location };

// One service's mock, as the table drives it: the one event the table edits.
class ServiceSide {
public:
    virtual ~ServiceSide() = default;
    // The event's id at the service.
    virtual std::string eventId() const = 0;
    // Changes `field` at the service, as a person there would.
    virtual void change(BothSidesField field, const std::string& value) = 0;
    // Deletes the event at the service.
    virtual void remove() = 0;
    // The field as the service holds it now; none once the event is deleted there.
    virtual std::optional<std::string> value(BothSidesField field) const = 0;
    // Runs `step` at the service just before it answers the connector's next write.
    virtual void beforeNextWrite(std::function<void()> step) = 0;
    // A local edit stamped `earlier` than the service's changes is the older one; `later`, the newer.
    virtual Instant earlier() const = 0;
    virtual Instant later() const = 0;
};

struct BothSidesStep {
    enum class Who { here, there } who;
    enum class What { edit, remove } what = What::edit;
    BothSidesField field = BothSidesField::subject;
    const char* value = "";
};

struct BothSidesCase {
    const char* name;
    std::vector<BothSidesStep> steps; // in the order they happen; the stamps follow it
    bool duringSync;                  // the service's step happens after the pull, before the push
    // Afterwards (two syncs): the service's fields, none when the event is gone there...
    std::optional<std::string> serviceSubject, serviceLocation;
    // ...the stored row's, none when it is gone...
    std::optional<std::string> storedSubject, storedLocation;
    // ...the subject of a copy kept among the deleted events, none for no copy...
    std::optional<std::string> keptSubject;
    // ...a piece of the source's message after the first sync ("" for no message)...
    const char* message;
    // ...and whether the local edit was sent again as a new event (a clean row of its own).
    bool recreated = false;
};

// How a service's pull tells of an event deleted there, which decides what an unsent edit of it
// becomes: with the time of the deletion (the newer side wins: an older edit is kept among the
// deleted events, a newer one is sent again as a new event), without a time (the edit counts as
// newer and is sent again), or not at all (a complete pull simply lacks it; the push then finds
// it gone and the edit is kept among the deleted events).
enum class DeletionSeen { withTime, withoutTime, byPush };

// The cases every service meets; the event starts as "Budget review" in "Room 1".
std::vector<BothSidesCase> bothSidesCases(DeletionSeen deletions);

// Runs `bothCase` on the source's event `service.eventId()`, already synced and clean, and
// checks every expectation (gtest failures name the case).
void runBothSidesCase(SyncEngine& engine, CalendarStore& store, const std::string& sourceId,
                      ServiceSide& service, const BothSidesCase& bothCase);

} // namespace test
} // namespace harbinet
