// The connector of Apple Calendar sources, over the operating system's calendar store.
//
// It lists the store's calendars, reads every occurrence of the included calendars within a
// window of two months back and fourteen months ahead of today (each occurrence of a repeating
// item is a row of its own), and writes created, changed and deleted events back. A pull is
// complete: what the window no longer holds leaves the database at the next sync.
//
// An item's external id is its event identifier (its calendar item identifier when it has
// none), "|" and the whole seconds since 1970 of its occurrence date, so every occurrence has an
// id of its own; the calendar item identifier, shared by all occurrences, is the series id.
#pragma once

#include "Recurrence/RRule.h"
#include "Sync/Connectors/EventKit/SystemEventStore.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Util/Calendar.h"

#include <functional>
#include <memory>
#include <optional>

namespace harbinet {

class EventKitConnector final : public CalendarConnector {
public:
    static constexpr const char* accessDeniedText =
        "Allow Harbinet to use your calendars in System Settings → Privacy & Security → Calendars.";
    static constexpr const char* readOnlyCalendarText = "That calendar is read-only.";

    // `environment` gives "now" for the pull window and creation times, and the user's zone
    // (none: the machine's at each call); its transport is not used.
    EventKitConnector(bool canWrite, std::shared_ptr<SystemEventStore> store,
                      ConnectorEnvironment environment = {});

    SourceKind kind() const override { return SourceKind::eventKit; }
    bool canWrite() const override { return canWrite_; }

    // Full access to events has been given.
    bool authorized() const;
    // Access is restricted or denied.
    bool denied() const;
    // Asks for full access to events and waits for the answer; throws the store's error.
    bool requestAccess();

    // Throw SyncError::accessDenied(accessDeniedText) without full access.
    std::vector<RemoteCalendar> listCalendars() override;
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // Throws SyncError::readOnly when built without write permission; a refused write becomes
    // that event's error. `lookup` is not used.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    void signOut() override {}

    // The system event a stored event came from, or none.
    std::optional<SystemEvent> find(const CalendarEvent& stored) const;

    // One system event as a stored event; `calendar` gives the days of all-day events.
    static CalendarEvent map(const SystemEvent& event, const Calendar& calendar, Instant now);
    static std::string externalId(const SystemEvent& event);
    // The store's form of a rule; UNTIL is read in `calendar`'s zone. BYYEARDAY and WKST are
    // not carried over.
    static SystemRecurrenceRule ekRule(const RRule& rule, const Calendar& calendar);
    // 0xFF000000 plus the truncated, clamped channels when there are at least three sRGB
    // components, else none.
    static std::optional<Argb> colorInt(const std::vector<double>& srgbComponents);

private:
    Calendar calendar() const;
    void checkAccess() const;
    std::optional<PushResult> pushOne(const CalendarEvent& event, const Calendar& calendar);

    const bool canWrite_;
    const std::shared_ptr<SystemEventStore> store_;
    const ConnectorEnvironment environment_;
};

} // namespace harbinet
