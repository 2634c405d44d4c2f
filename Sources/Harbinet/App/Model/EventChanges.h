// The rules by which a user's change of an event becomes rows of the store.
//
// A repeating event (a series) is one row with a rule; one changed occurrence becomes an
// exception date on the series (RFC 5545 EXDATE, kept as "yyyymmdd" day keys) plus a detached
// copy that points back with `parentId` and `originalInstanceDate` (the RECURRENCE-ID). A
// change of all occurrences made from one occurrence moves the whole series by the same
// offset. Sources that keep every occurrence of a remote series as a row of its own (a
// "remote series occurrence": no rule, a `seriesId`, no parent) are addressed as a whole by
// the etag marker `wholeSeriesEtag` (Records/CalendarEvent.h), which their connectors read.
//
// Plain functions: they decide what to write; the application model writes it, in one
// transaction per change, asks for a rebuild and starts the source's sync.
#pragma once

#include "App/Model/EditScope.h"
#include "Records/CalendarEvent.h"
#include "Records/SourceKind.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::eventChanges {

// Where a new timed event starts on a day other than today: this many elapsed hours after the
// day's midnight (on a day with a clock change that is not 09:00).
inline constexpr std::chrono::hours newEventStartAfterMidnight{9};

// No rule, a series id and no parent: one occurrence of a series an outside source keeps.
bool isRemoteSeriesOccurrence(const CalendarEvent& event);

// The exception date ("yyyymmdd") of the occurrence starting at `instanceStart`: its day in UTC
// for an all-day event, else in the zone of `rruleTZ`, else of `eventTZ`, else `current`.
std::string exceptionKey(const CalendarEvent& event, Instant instanceStart, const Calendar& current);

// True when the change must be refused: one occurrence (`thisEvent`) of a repeating event of an
// Outlook for Mac source, whose automation cannot change or delete a single occurrence.
bool occurrenceBlocked(const std::optional<CalendarEvent>& original, EditScope scope,
                       std::optional<SourceKind> originalSourceKind);

// What a save writes. `writes` are saved together in one transaction (a row without `autoid`
// is inserted); `event` is the edited event as normalised (its categories are ensured after).
struct SavePlan {
    enum class Kind {
        occurrence,  // an exception date on the series (when new) and a detached copy
        wholeSeries, // the series moved by the occurrence's offset
        single,      // the event itself
    };
    Kind kind = Kind::single;
    std::vector<CalendarEvent> writes;
    CalendarEvent event;
};

// The rows of saving `edited`. `original` is the stored event the editor began from (none for a
// new event), `instanceStart` the start of the occurrence that was opened (none when the event
// itself was), `originalSourceKind` the kind of the original's source when known. Call only when
// `occurrenceBlocked` answered false.
SavePlan planSave(CalendarEvent edited, const std::optional<CalendarEvent>& original,
                  std::optional<Instant> instanceStart, EditScope scope, Instant now,
                  std::optional<SourceKind> originalSourceKind, const Calendar& current);

// What a delete writes.
struct DeletePlan {
    enum class Kind {
        nothing,       // the event was never saved
        exceptionDate, // `exceptionSave` (the series with the occurrence's date) is saved
        softDelete,    // `seriesMark` (when given) is saved, then row `id` is soft-deleted
    };
    Kind kind = Kind::nothing;
    std::optional<CalendarEvent> exceptionSave;
    std::optional<CalendarEvent> seriesMark;
    std::int64_t id = 0;
    bool clearDirtyAfter = false; // a local deletion has nothing to push
};

DeletePlan planDelete(const CalendarEvent& event, std::optional<Instant> instanceStart, EditScope scope,
                      Instant now, const Calendar& current);

// The save a drag of one shown occurrence to another day amounts to.
struct MovePlan {
    CalendarEvent moved;
    std::optional<Instant> instanceStart;
    EditScope scope = EditScope::allEvents;
};

// Moving the occurrence of `stored` starting at `instanceStart` to `toDay`: all-day events move
// by UTC days and stay at 12:00 UTC; timed events move by calendar days of `current`, keeping
// their wall-clock time across a daylight-saving change. None when the day does not change. A
// repeating event or a remote series occurrence moves only that occurrence.
std::optional<MovePlan> planMove(const CalendarEvent& stored, Instant instanceStart, DayKey toDay,
                                 const Calendar& current);

// The start of a new event on `day`: 09:00, or on today the first whole hour after `now` (the
// earlier of two repeated wall-clock times); after 23:00, when that hour would be tomorrow,
// today's last whole hour, so the proposal stays on the day.
Instant newEventStart(DayKey day, Instant now, const Calendar& current);

// "DefaultDuration" minutes as the new event's length: values below 6 give 5.
int newEventMinutes(int defaultDuration);

} // namespace harbinet::eventChanges
