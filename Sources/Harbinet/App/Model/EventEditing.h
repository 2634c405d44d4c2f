// Changes of events: a new event with the user's defaults, save, delete, restore and the
// move of a shown occurrence to another day.
//
// The rules of each change live in EventChanges (a pure planner); this executes the plan on
// the store and then asks for what follows every change of the user's: the alarms rescheduled
// when the store updated the index for it, else a rebuild; and a sync of the event's source.
//
// Threads: the GUI thread. Errors: a failed write is logged and shown to the user and comes
// back as a failed ChangeResult; a refused change (one occurrence of an Outlook for Mac
// series) is told to the user and writes nothing.
#pragma once

#include "App/Model/ChangeResult.h"
#include "App/Model/EditScope.h"
#include "Records/CalendarEvent.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>

namespace harbinet {

class ModelServices;
class SourceOperations;

class EventEditing final {
public:
    EventEditing(ModelServices& state, SourceOperations& sources);

    // A new, unsaved event on `day` (none: today).
    CalendarEvent newEvent(std::optional<DayKey> day) const;
    // Refused (after telling the user) when it would change one occurrence of an Outlook for
    // Mac series.
    bool outlookOccurrenceBlocked(const std::optional<CalendarEvent>& original, EditScope scope);
    // Saves a new or edited event. One occurrence of a series (its exception date and its
    // detached copy) is written in one transaction: whole or not at all. A failure is logged
    // ("Save failed: …") and shown; the rebuild and the source's sync are asked for in every
    // case that was not refused.
    ChangeResult save(const CalendarEvent& event, const std::optional<CalendarEvent>& original,
                      std::optional<Instant> instanceStart, EditScope scope);
    // Deletes one occurrence (an exception date) or the event (soft delete).
    ChangeResult deleteEvent(const CalendarEvent& event, std::optional<Instant> instanceStart,
                             EditScope scope);
    // Undoes a soft delete; failures are ignored.
    void restore(std::int64_t id);
    // Moves one shown occurrence to another day (drag and drop). Ok without a change when the
    // store does not hold the event or the day is the same.
    ChangeResult moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay);
    std::string exceptionKey(const CalendarEvent& event, Instant instanceStart) const;

private:
    // After a change of the user's: the alarms rescheduled when the store updated the index
    // for it, else a rebuild asked for; and a sync of the source.
    void afterChange(const std::string& sourceId, bool indexUpdated);

    ModelServices& services_;
    SourceOperations& sources_;
};

} // namespace harbinet
