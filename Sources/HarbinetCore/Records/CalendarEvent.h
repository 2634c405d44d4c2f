// One stored event: a one-off event, the master row of a repeating series, or a detached
// occurrence of a series. A plain value; how it maps to the `calendar` table is the store's.
#pragma once

#include "Util/Argb.h"
#include "Util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet {

// The etag a local change carries to ask a connector to apply it (or a deletion) to the whole
// remote series of an occurrence, rather than to that occurrence alone.
inline constexpr std::string_view wholeSeriesEtag = "series";

struct CalendarEvent {
    std::optional<std::int64_t> autoid; // row id; none until first saved
    std::string subject;
    std::string note;
    std::string location;
    std::vector<std::string> categories; // the first is the primary category
    bool allDay = false;                 // stored 12:00 UTC first day .. 12:00 UTC last day
    Instant start{};
    Instant end{};
    int alarmMins = -1;                      // minutes before start (all-day: after local midnight); <0 none
    std::string rrule;                       // RRULE text, empty when the event does not repeat
    std::string rruleTZ;                     // zone the rule expands in; empty for none
    std::vector<std::string> exceptionDates; // "yyyymmdd" days removed from the series
    std::vector<std::string> customDates;    // "yyyymmdd" days added to the series
    std::optional<std::int64_t> parentId;    // detached occurrence: its master's autoid
    std::optional<Instant> originalInstanceDate; // detached occurrence: the start it replaces
    std::string eventTZ;                         // the event's own zone identifier; empty for none
    bool isPrivate = false;
    bool completed = false;
    int busyStatus = 2;           // 0 free, 1 tentative, 2 busy, 3 unavailable
    std::optional<Argb> colorInt; // explicit colour; none uses category/calendar colour
    std::string activityType;
    std::string contacts;
    std::optional<std::string> externalId; // id at the source
    std::string sourceId = "local";
    std::optional<std::string> calendarRemoteId;
    std::optional<std::string> etag;
    std::optional<std::string> seriesId;
    Instant modifiedPC{};              // last local change
    std::optional<Instant> modifiedHH; // last change at the source
    Instant createDate{};
    bool deleted = false; // soft-deleted
    bool dirty = false;   // changed locally, not yet pushed

    CalendarEvent() = default;

    // A new, unsaved event; `createDate` and `modifiedPC` read the clock.
    CalendarEvent(std::string subject, Instant start, Instant end, bool allDay);

    // The identity in lists: `autoid`, or 0 before the first save.
    std::int64_t id() const { return autoid.value_or(0); }
    const std::string& primaryCategory() const;
    // End minus start in seconds; 0 when negative.
    double duration() const;
    bool isRecurring() const { return !rrule.empty() || !customDates.empty(); }

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

} // namespace harbinet
